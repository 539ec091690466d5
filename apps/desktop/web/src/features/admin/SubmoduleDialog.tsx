// The repository's submodules: status, and init or update one or all.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import CircularProgress from '@mui/material/CircularProgress';
import LinearProgress from '@mui/material/LinearProgress';
import Typography from '@mui/material/Typography';
import { useCallback } from 'react';
import * as api from '../../api/operations';
import type { Submodule } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { DialogFrame } from '../../ui/DialogFrame';
import { ErrorBanner } from '../../ui/ErrorBanner';
import { useAdminList, type ToastFn } from './useAdminList';

export interface SubmoduleDialogProps {
  open: boolean;
  path: string;
  onClose: () => void;
  onToast: ToastFn;
}

const STATUS_COLOR: Record<Submodule['status'], 'success' | 'warning' | 'default' | 'error'> = {
  uptodate: 'success',
  modified: 'warning',
  uninitialized: 'default',
  conflict: 'error',
};

export default function SubmoduleDialog({ open, path, onClose, onToast }: SubmoduleDialogProps) {
  const { data, error, setError, busy, run } = useAdminList(open, useCallback(() => api.submodules(path), [path]));
  const update = (key: string, sub: string | null, init: boolean) =>
    void run(key, () => api.submoduleUpdate(path, sub, init, true), () => onToast('success', translate('submodules.updated')));
  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      busy={busy !== null}
      title={translate('submodules.title')}
      testId="submodules"
      headerActions={
        data && data.length > 0 ? (
          <Button size="small" disabled={busy !== null} onClick={() => update('*', null, true)} startIcon={busy === '*' ? <CircularProgress size={14} /> : undefined} data-testid="submodules-update-all">
            {translate('submodules.updateAll')}
          </Button>
        ) : undefined
      }
    >
      <ErrorBanner error={error} onClose={() => setError(null)} sx={{ mb: 1.5 }} />
      {!data && !error && <LinearProgress sx={{ my: 2 }} />}
      {data && data.length === 0 && <Typography variant="body2" color="text.secondary">{translate('submodules.empty')}</Typography>}
      {data && data.length > 0 && (
        <Box sx={{ maxHeight: '70vh', overflowY: 'auto' }}>
          {data.map((s, i) => {
            const uninit = s.status === 'uninitialized';
            return (
              <Box key={s.path} sx={{ display: 'flex', alignItems: 'center', gap: 1.5, py: 1, borderTop: i ? 1 : 0, borderColor: 'divider' }} data-testid="submodule-row">
                <Box sx={{ flex: 1, minWidth: 0 }}>
                  <Typography variant="body2" noWrap sx={{ fontWeight: 700, fontFamily: MONO }}>{s.path}</Typography>
                  <Typography variant="caption" color="text.secondary" noWrap component="div" sx={{ fontFamily: MONO }}>{s.url} · {s.sha.slice(0, 10)}</Typography>
                </Box>
                <Chip size="small" color={STATUS_COLOR[s.status]} label={translate(`submodules.status.${s.status}`)} />
                <Button size="small" variant={uninit ? 'contained' : 'text'} disabled={busy !== null} onClick={() => update(s.path, s.path, uninit)} startIcon={busy === s.path ? <CircularProgress size={14} /> : undefined} sx={{ minWidth: 76 }}>
                  {translate(uninit ? 'submodules.init' : 'submodules.update')}
                </Button>
              </Box>
            );
          })}
        </Box>
      )}
    </DialogFrame>
  );
}
