// Asked when a checkout or pull is refused because it would overwrite uncommitted files.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Typography from '@mui/material/Typography';
import { translate } from '../../i18n/i18n';
import { DialogFrame } from '../../ui/DialogFrame';
import { WarningIcon } from '../../ui/icons';
import type { Blocked } from './useGitActions';
import { MONO_STACK as MONO } from '../../theme/tokens';

export function LocalChangesDialog({ blocked, busy, onStash, onDiscard, onCancel }: {
  blocked: Blocked; busy: boolean; onStash: () => void; onDiscard: () => void; onCancel: () => void;
}) {
  const sw = blocked?.kind === 'switch';
  return (
    <DialogFrame
      open={blocked !== null}
      onClose={onCancel}
      busy={busy}
      maxWidth="xs"
      testId="local-changes"
      icon={<WarningIcon />}
      title={translate('switch.title')}
      actions={
        <>
          <Button onClick={onCancel} disabled={busy}>{translate('common.cancel')}</Button>
          <Box sx={{ flex: 1 }} />
          <Button color="error" onClick={onDiscard} disabled={busy}>{translate(sw ? 'switch.discard' : 'pull.blocked.discard')}</Button>
          <Button variant="contained" onClick={onStash} disabled={busy}>{translate(sw ? 'switch.stash' : 'pull.blocked.stash')}</Button>
        </>
      }
    >
      <Typography sx={{ mb: 1 }}>
        {sw && blocked ? translate('switch.body', { name: blocked.refname }) : translate('pull.blocked.body')}
      </Typography>
      {blocked && blocked.files.length > 0 && (
        <Box
          component="pre"
          data-testid="blocked-files"
          sx={{ m: 0, mb: 1, p: 1, maxHeight: 160, overflow: 'auto', bgcolor: 'action.hover', borderRadius: 1, fontFamily: MONO, fontSize: '0.75rem' }}
        >
          {blocked.files.join('\n')}
        </Box>
      )}
      <Typography variant="caption" color="text.secondary">{translate(sw ? 'switch.hint' : 'pull.blocked.hint')}</Typography>
    </DialogFrame>
  );
}
