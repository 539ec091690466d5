// The review shown before a force push that replaces commits on the remote.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useEffect, useState } from 'react';
import type { Commit, ForcePushPlan } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { DialogFrame } from '../../ui/DialogFrame';
import { ForceIcon } from '../../ui/icons';
import { isTrunkBranch, otherAuthors } from './rules';
import { MONO_STACK as MONO } from '../../theme/tokens';


function CommitColumn({ title, total, commits, colour, testId }: { title: string; total: number; commits: Commit[]; colour: string; testId: string }) {
  return (
    <Box sx={{ flex: 1, minWidth: 0, border: 1, borderColor: 'divider', borderRadius: 1, overflow: 'hidden' }} data-testid={testId}>
      <Typography variant="caption" sx={{ display: 'block', px: 1.25, py: 0.75, fontWeight: 700, color: colour, bgcolor: 'action.hover' }}>
        {title} · {total}
      </Typography>
      <Box sx={{ maxHeight: 220, overflowY: 'auto', py: 0.5 }}>
        {commits.map((c) => (
          <Box key={c.oid} title={`${c.summary} — ${c.author.name}`} sx={{ display: 'flex', gap: 1, px: 1.25, py: 0.25, fontSize: '0.75rem' }}>
            <Box component="span" sx={{ fontFamily: MONO, color: colour, flexShrink: 0 }}>{c.oid.slice(0, 7)}</Box>
            <Box component="span" sx={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{c.summary}</Box>
          </Box>
        ))}
        {total > commits.length && (
          <Typography variant="caption" color="text.secondary" sx={{ px: 1.25 }}>
            {translate('forcePush.more', { n: total - commits.length })}
          </Typography>
        )}
      </Box>
    </Box>
  );
}

export interface ForcePushReviewProps {
  plan: ForcePushPlan | null;
  selfEmail: string | null;
  trunks: (string | null | undefined)[];
  onCancel: () => void;
  onConfirm: (plan: ForcePushPlan) => void;
}

export function ForcePushReview({ plan, selfEmail, trunks, onCancel, onConfirm }: ForcePushReviewProps) {
  const [typed, setTyped] = useState('');
  useEffect(() => setTyped(''), [plan?.remoteOid, plan?.remoteBranch]);
  if (!plan) return null;
  const guarded = isTrunkBranch(plan.remoteBranch, trunks);
  const ok = !guarded || typed.trim() === plan.remoteBranch;
  const others = otherAuthors(plan.replaced, selfEmail);
  const submit = () => { if (ok) onConfirm(plan); };
  return (
    <DialogFrame
      open
      onClose={onCancel}
      testId="force-push-review"
      icon={<ForceIcon />}
      title={translate('forcePush.title', { branch: plan.remoteBranch, remote: plan.remote })}
      maxWidth="md"
      onSubmit={submit}
      submitDisabled={!ok}
      actions={
        <>
          <Button autoFocus={!guarded} onClick={onCancel}>{translate('common.cancel')}</Button>
          <Button variant="contained" color="error" disabled={!ok} onClick={submit}>{translate('forcePush.confirm')}</Button>
        </>
      }
    >
      <Typography sx={{ mb: 1.5 }}>{translate('forcePush.intro', { remote: plan.remote, branch: plan.remoteBranch })}</Typography>
      <Box sx={{ display: 'flex', gap: 1.5, mb: 1.5 }}>
        <CommitColumn testId="replaced" title={translate('forcePush.replaced', { remote: plan.remote })} total={plan.replacedTotal} commits={plan.replaced} colour="error.main" />
        <CommitColumn testId="pushed" title={translate('forcePush.pushed')} total={plan.pushedTotal} commits={plan.pushed} colour="success.main" />
      </Box>
      {others.length > 0 && (
        <Alert severity="warning" sx={{ mb: 1.5 }}>{translate('forcePush.others', { names: others.join(', ') })}</Alert>
      )}
      {guarded && (
        <TextField
          autoFocus
          fullWidth
          size="small"
          label={translate('forcePush.typeToConfirm', { branch: plan.remoteBranch })}
          value={typed}
          onChange={(e) => setTyped(e.target.value)}
          slotProps={{ htmlInput: { spellCheck: false, style: { fontFamily: MONO }, 'data-testid': 'force-confirm-field' } }}
          sx={{ mb: 1.5 }}
        />
      )}
      <Typography variant="caption" color="text.secondary">
        {translate('forcePush.safety', { oid: (plan.remoteOid ?? '').slice(0, 7) })}
      </Typography>
    </DialogFrame>
  );
}
