// The new-pull-request form, above the list while it is open.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Checkbox from '@mui/material/Checkbox';
import Chip from '@mui/material/Chip';
import CircularProgress from '@mui/material/CircularProgress';
import FormControlLabel from '@mui/material/FormControlLabel';
import MenuItem from '@mui/material/MenuItem';
import Paper from '@mui/material/Paper';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { translate } from '../../i18n/i18n';
import { LabelChip } from './LabelChip';
import { memberLabel } from './rules';
import type { usePullCreate } from './usePullCreate';

export function CreatePullForm({ form, busy, currentBranch }: { form: ReturnType<typeof usePullCreate>; busy: boolean; currentBranch: string | null }) {
  const branch = form.newHead || currentBranch || '';
  const select = (label: string, value: string, options: string[], set: (v: string) => void, testId: string) => (
    <TextField
      select
      size="small"
      label={label}
      value={value}
      onChange={(e) => set(e.target.value)}
      sx={{ minWidth: 200, flex: 1, maxWidth: 320 }}
      inputProps={{ 'data-testid': testId }}
    >
      {options.map((o) => (
        <MenuItem key={o} value={o}>
          {o}
        </MenuItem>
      ))}
    </TextField>
  );
  return (
    <Paper variant="outlined" sx={{ p: 2, mb: 2, display: 'flex', flexDirection: 'column', gap: 1.5 }} data-testid="pr-create-form">
      <Typography variant="subtitle2">{translate('pr.newFrom', { branch })}</Typography>
      <Box sx={{ display: 'flex', gap: 1.5, alignItems: 'center', flexWrap: 'wrap' }}>
        {select(translate('pr.head'), form.newHead, form.headOptions, form.setNewHead, 'pr-head')}
        <Typography sx={{ color: 'text.secondary' }}>→</Typography>
        {select(translate('pr.base'), form.newBase, form.baseOptions, form.setNewBase, 'pr-base')}
        <Box sx={{ flex: 1 }} />
        <Button
          variant="outlined"
          size="small"
          disabled={form.aiBusy || !form.newHead.trim() || !form.newBase.trim()}
          onClick={() => void form.generateAi()}
          startIcon={form.aiBusy ? <CircularProgress size={14} /> : <span aria-hidden>✨</span>}
        >
          {translate(form.aiBusy ? 'ai.generating' : 'ai.generate')}
        </Button>
      </Box>
      <TextField size="small" label={translate('pr.prTitle')} value={form.newTitle} onChange={(e) => form.setNewTitle(e.target.value)} inputProps={{ 'data-testid': 'pr-title' }} />
      <TextField
        size="small"
        multiline
        minRows={2}
        maxRows={18}
        label={translate('pr.prBody')}
        value={form.newBody}
        onChange={(e) => form.setNewBody(e.target.value)}
        inputProps={{ 'data-testid': 'pr-body' }}
      />
      <Box>
        <Typography variant="caption" sx={{ color: 'text.secondary', display: 'block', mb: 0.5 }}>
          {translate('pr.reviewers')}
        </Typography>
        {form.members.length === 0 ? (
          <Typography sx={{ fontSize: 12, color: 'text.disabled' }}>{translate('pr.reviewersNone')}</Typography>
        ) : (
          <Box sx={{ display: 'flex', gap: 0.75, flexWrap: 'wrap' }} data-testid="pr-reviewer-chips">
            {form.members.map((m) => {
              const chosen = form.reviewers.includes(m.login);
              return (
                <Chip
                  key={m.login}
                  size="small"
                  color={chosen ? 'primary' : 'default'}
                  variant={chosen ? 'filled' : 'outlined'}
                  label={`${(form.reviewerFreq[m.login] ?? 0) > 0 ? '★ ' : ''}${memberLabel(m)}`}
                  onClick={() => form.toggleReviewer(m.login)}
                />
              );
            })}
          </Box>
        )}
      </Box>
      {form.repoLabels.length > 0 && (
        <Box>
          <Typography variant="caption" sx={{ color: 'text.secondary', display: 'block', mb: 0.5 }}>
            {translate('pr.labels')}
          </Typography>
          <Box sx={{ display: 'flex', gap: 0.75, flexWrap: 'wrap' }}>
            {form.repoLabels.map((l) => (
              <LabelChip key={l.name} label={l} selected={form.labels.includes(l.name)} onClick={() => form.toggleLabel(l.name)} />
            ))}
          </Box>
        </Box>
      )}
      <Box sx={{ display: 'flex', gap: 1, alignItems: 'center', flexWrap: 'wrap' }}>
        <Button variant="contained" disabled={busy || !form.createValid} onClick={() => void form.createPr()} data-testid="pr-create">
          {translate(form.newDraft ? 'pr.createDraft' : 'pr.create')}
        </Button>
        {form.pushOffer && (
          <Button variant="outlined" disabled={busy || !form.createValid} onClick={() => void form.pushAndCreate()}>
            {translate('pr.pushAndCreate', { branch: form.newHead.trim() })}
          </Button>
        )}
        <Button onClick={() => form.setCreating(false)}>{translate('common.cancel')}</Button>
        <Box sx={{ flex: 1 }} />
        <FormControlLabel
          control={<Checkbox size="small" checked={form.newDraft} disabled={busy} onChange={(e) => form.setNewDraft(e.target.checked)} />}
          label={<Typography sx={{ fontSize: 13 }}>{translate('pr.draftLabel')}</Typography>}
        />
      </Box>
      {form.pushOffer && <Typography sx={{ fontSize: 12, color: 'text.secondary' }}>{translate('pr.pushHint')}</Typography>}
    </Paper>
  );
}
