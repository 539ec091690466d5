// The strip over the history while an operation waits on conflicts: abort, resolve, or continue.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import type { ConflictState } from '../../api/records';
import { translate } from '../../i18n/i18n';

export interface ConflictBannerProps {
  conflict: ConflictState | null;
  resolving: boolean;
  busy: boolean;
  onAbortConflict: () => void;
  onResolve: () => void;
}

export function ConflictBanner({ conflict, resolving, busy, onAbortConflict, onResolve }: ConflictBannerProps) {
  if (!conflict || resolving) return null;
  const op = translate(`conflict.op.${conflict.op}`);
  const n = conflict.files.length;
  return (
    <Alert
      severity={n === 0 ? 'success' : 'warning'}
      square
      data-testid="conflict-banner"
      sx={{ borderRadius: 0, borderBottom: 1, borderColor: 'divider', alignItems: 'center' }}
      action={
        <Box sx={{ display: 'flex', gap: 1 }}>
          <Button color="inherit" size="small" disabled={busy} onClick={onAbortConflict} data-testid="banner-abort">{translate('conflict.abort', { op })}</Button>
          <Button color="inherit" size="small" variant="outlined" onClick={onResolve} data-testid="banner-resolve">
            {translate(n === 0 ? 'conflict.continue' : 'conflict.resolve', { op })}
          </Button>
        </Box>
      }
    >
      {n === 0 ? translate('conflict.banner.done', { op }) : translate('conflict.banner', { op, n })}
    </Alert>
  );
}
