// The reflog: every state HEAD has been in, each one a place to look at or to restore to.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import Typography from '@mui/material/Typography';
import { useEffect, useState } from 'react';
import * as api from '../../api/operations';
import { errorMessage } from '../../api/errors';
import type { ReflogEntry, ReflogKind } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { formatRelativeTime } from '../../i18n/time';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { useConfirm } from '../../ui/Confirm';
import { DialogFrame } from '../../ui/DialogFrame';
import { ErrorBanner } from '../../ui/ErrorBanner';

export interface ReflogViewProps {
  open: boolean;
  path: string;
  /** the work tree or index has changes: a restore is always confirmed then */
  dirty: boolean;
  onClose: () => void;
  onOpenCommit: (oid: string) => void;
  onRestore: (oid: string, message: string) => void;
}

type ChipColour = 'primary' | 'secondary' | 'warning' | 'error' | 'success' | 'info' | 'default';
const KIND_COLOUR: Partial<Record<ReflogKind, ChipColour>> = {
  commit: 'primary', merge: 'secondary', rebase: 'warning', reset: 'error', revert: 'error', 'cherry-pick': 'success', checkout: 'info', pull: 'info',
};

export function ReflogView({ open, path, dirty, onClose, onOpenCommit, onRestore }: ReflogViewProps) {
  const confirm = useConfirm();
  const [entries, setEntries] = useState<ReflogEntry[] | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!open) return;
    setEntries(null);
    setError(null);
    let live = true;
    api.reflog(path).then((e) => { if (live) setEntries(e); }, (e) => { if (live) setError(errorMessage(e)); });
    return () => { live = false; };
  }, [open, path]);

  const restore = async (e: ReflogEntry) => {
    // A restore resets the work tree: with changes present it is asked whatever the confirmation setting says.
    const yes = await confirm({
      title: translate('reflog.restoreTitle'),
      message: translate('reflog.restoreConfirm', { msg: e.message }),
      warning: dirty ? translate('reflog.restoreDirty') : undefined,
      confirmLabel: translate('reflog.restoreAction'),
      always: dirty,
    });
    if (yes) onRestore(e.oid, e.message);
  };

  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      maxWidth="md"
      scroll
      testId="reflog-view"
      title={translate('reflog.title')}
      subtitle={translate('reflog.subtitle')}
      headerActions={entries && <Chip size="small" label={translate('reflog.count', { n: entries.length })} />}
    >
      <ErrorBanner error={error} onClose={() => setError(null)} />
      {!error && entries === null && <Typography color="text.secondary" sx={{ py: 2 }}>{translate('reflog.loading')}</Typography>}
      {entries && entries.length === 0 && <Typography color="text.secondary" sx={{ py: 2 }}>{translate('reflog.empty')}</Typography>}
      {entries && entries.length > 0 && (
        <Box sx={{ maxHeight: '72vh', overflowY: 'auto' }}>
          {entries.map((e, i) => (
            <Box
              key={`${e.selector}-${i}`}
              data-testid="reflog-row"
              sx={{ display: 'flex', alignItems: 'center', gap: 1.25, py: 0.75, px: 0.5, borderBottom: 1, borderColor: 'divider', '& .row-actions': { opacity: 0, transition: 'opacity 0.15s' }, '&:hover .row-actions, &:focus-within .row-actions': { opacity: 1 } }}
            >
              <Chip size="small" color={KIND_COLOUR[e.kind] ?? 'default'} variant="outlined" label={e.kind.charAt(0).toUpperCase() + e.kind.slice(1)} sx={{ width: 104, flexShrink: 0 }} />
              <Box sx={{ flex: 1, minWidth: 0 }}>
                <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
                  <Typography variant="body2" noWrap sx={{ fontWeight: 600 }}>{e.message}</Typography>
                  {i === 0 && <Chip size="small" color="primary" label={translate('reflog.current')} />}
                </Box>
                <Typography variant="caption" sx={{ fontFamily: MONO, color: 'text.secondary' }}>
                  {[e.oid.slice(0, 7), e.selector, formatRelativeTime(e.time)].join(' · ')}
                </Typography>
              </Box>
              <Box className="row-actions" sx={{ display: 'flex', gap: 0.5 }}>
                <Button size="small" onClick={() => onOpenCommit(e.oid)}>{translate('reflog.view')}</Button>
                {i > 0 && (
                  <Button size="small" color="warning" onClick={() => void restore(e)} data-testid="reflog-restore">{translate('reflog.restore')}</Button>
                )}
              </Box>
            </Box>
          ))}
        </Box>
      )}
    </DialogFrame>
  );
}

export default ReflogView;
