// Whether the repository's own hooks and configured programs run.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Typography from '@mui/material/Typography';
import type { TrustInfo } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { DialogFrame } from '../../ui/DialogFrame';

export interface TrustDialogProps {
  open: boolean;
  repoName: string;
  info: TrustInfo | null;
  busy: boolean;
  onClose: () => void;
  onSet: (trusted: boolean) => void;
}

function List({ title, items }: { title: string; items: string[] }) {
  if (items.length === 0) return null;
  return (
    <Box>
      <Typography variant="body2" sx={{ fontWeight: 600 }}>{title}</Typography>
      <Box component="ul" sx={{ m: 0, pl: 3, fontFamily: MONO, fontSize: 13 }}>
        {items.map((i) => <li key={i}>{i}</li>)}
      </Box>
    </Box>
  );
}

export default function TrustDialog({ open, repoName, info, busy, onClose, onSet }: TrustDialogProps) {
  const trusted = info?.trusted ?? false;
  const empty = info !== null && info.hooks.length === 0 && info.config.length === 0;
  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      busy={busy}
      title={translate(trusted ? 'trust.titleTrusted' : 'trust.title', { name: repoName })}
      testId="trust"
      actions={
        <>
          <Button onClick={onClose} disabled={busy}>{translate('common.cancel')}</Button>
          {trusted ? (
            <Button variant="outlined" color="warning" disabled={busy} onClick={() => onSet(false)} data-testid="trust-revoke">{translate('trust.revoke')}</Button>
          ) : (
            <Button variant="contained" disabled={busy || info === null} onClick={() => onSet(true)} data-testid="trust-grant">{translate('trust.grant')}</Button>
          )}
        </>
      }
    >
      <Box sx={{ display: 'flex', flexDirection: 'column', gap: 1.5 }}>
        <Typography variant="body2">{translate(trusted ? 'trust.bodyTrusted' : 'trust.body')}</Typography>
        {info !== null && !empty && (
          <>
            <Typography variant="body2" color="text.secondary">{translate(trusted ? 'trust.runsNow' : 'trust.wouldRun')}</Typography>
            <List title={translate('trust.hooks')} items={info.hooks} />
            <List title={translate('trust.config')} items={info.config} />
          </>
        )}
        {empty && <Typography variant="body2" color="text.secondary">{translate('trust.nothing')}</Typography>}
        {!trusted && <Alert severity="warning" variant="outlined">{translate('trust.warning')}</Alert>}
      </Box>
    </DialogFrame>
  );
}
