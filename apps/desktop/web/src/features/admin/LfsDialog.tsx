// Git LFS status of the repository, read only.
import Alert from '@mui/material/Alert';
import AlertTitle from '@mui/material/AlertTitle';
import Box from '@mui/material/Box';
import Chip from '@mui/material/Chip';
import LinearProgress from '@mui/material/LinearProgress';
import Stack from '@mui/material/Stack';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { useCallback } from 'react';
import * as api from '../../api/operations';
import { translate } from '../../i18n/i18n';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { DialogFrame } from '../../ui/DialogFrame';
import { ErrorBanner } from '../../ui/ErrorBanner';
import { useAdminList } from './useAdminList';

export interface LfsDialogProps {
  open: boolean;
  path: string;
  onClose: () => void;
}

export default function LfsDialog({ open, path, onClose }: LfsDialogProps) {
  const { data, error, setError } = useAdminList(open, useCallback(() => api.lfsStatus(path), [path]));
  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      title={translate('lfs.title')}
      subtitle={translate('lfs.subtitle')}
      testId="lfs"
      headerActions={data && <Chip size="small" color={data.installed ? 'success' : 'default'} label={translate(data.installed ? 'lfs.installed' : 'lfs.notInstalledChip')} />}
    >
      <ErrorBanner error={error} onClose={() => setError(null)} sx={{ mb: 1.5 }} />
      {!data && !error && <LinearProgress sx={{ my: 2 }} />}
      {data && (
        <Stack spacing={2}>
          {!data.installed && (
            <Alert severity="info" variant="outlined">
              <AlertTitle>{translate('lfs.notInstalled.title')}</AlertTitle>
              {translate('lfs.notInstalled.body')}
            </Alert>
          )}
          {data.patterns.length > 0 && (
            <Box>
              <Typography variant="overline" color="text.secondary">{translate('lfs.patterns')}</Typography>
              <Box sx={{ display: 'flex', gap: 0.75, flexWrap: 'wrap' }}>
                {data.patterns.map((p) => <Chip key={p} size="small" label={p} sx={{ fontFamily: MONO }} />)}
              </Box>
            </Box>
          )}
          {data.files.length > 0 && (
            <Box>
              <Typography variant="overline" color="text.secondary">{translate('lfs.objects', { n: data.files.length })}</Typography>
              <Box sx={{ maxHeight: '50vh', overflowY: 'auto' }}>
                {data.files.map((f) => {
                  const word = translate(f.downloaded ? 'lfs.downloaded' : 'lfs.pointer');
                  return (
                    <Box key={f.path} sx={{ display: 'flex', alignItems: 'center', gap: 1.25, py: 0.5 }} data-testid="lfs-file">
                      <Tooltip title={word}>
                        <Box sx={{ width: 10, height: 10, borderRadius: '50%', flexShrink: 0, ...(f.downloaded ? { bgcolor: 'success.main' } : { border: 1.5, borderColor: 'text.disabled' }) }} />
                      </Tooltip>
                      <Typography variant="body2" noWrap sx={{ flex: 1, minWidth: 0, fontFamily: MONO, fontSize: 12.5 }}>{f.path}</Typography>
                      <Typography variant="caption" color="text.secondary" sx={{ fontFamily: MONO }}>{f.oid.slice(0, 12)}</Typography>
                      <Chip size="small" variant="outlined" label={word} />
                    </Box>
                  );
                })}
              </Box>
            </Box>
          )}
          {data.installed && data.patterns.length === 0 && data.files.length === 0 && (
            <Typography variant="body2" color="text.secondary">{translate('lfs.notUsed')}</Typography>
          )}
        </Stack>
      )}
    </DialogFrame>
  );
}
