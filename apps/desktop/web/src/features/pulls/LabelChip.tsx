// Small shared pieces of pull-request mode: state chip, label chip, status dot.
import Box from '@mui/material/Box';
import Chip from '@mui/material/Chip';
import type { ForgeLabel, PullRequest } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { labelColour, labelTextColour, pullStateKind } from './rules';

export function PullStateChip({ pr }: { pr: Pick<PullRequest, 'merged' | 'draft' | 'state'> }) {
  const kind = pullStateKind(pr);
  const color = kind === 'merged' ? 'secondary' : kind === 'open' ? 'success' : 'default';
  return (
    <Chip
      size="small"
      label={translate(`pr.${kind}`)}
      color={color}
      variant={kind === 'draft' || kind === 'closed' ? 'outlined' : 'filled'}
      sx={{ fontWeight: 600 }}
    />
  );
}

export function LabelChip({ label, selected, onClick }: { label: ForgeLabel; selected?: boolean; onClick?: () => void }) {
  const colour = labelColour(label.color);
  if (selected) {
    return (
      <Chip
        size="small"
        label={label.name}
        onClick={onClick}
        sx={{
          bgcolor: colour ?? 'action.selected',
          border: 1,
          borderColor: colour ?? 'divider',
          color: labelTextColour(label.color),
          fontWeight: 600,
          '&:hover': { bgcolor: colour ?? 'action.selected', filter: 'brightness(0.95)' },
        }}
      />
    );
  }
  return (
    <Chip
      size="small"
      variant="outlined"
      onClick={onClick}
      label={
        <Box component="span" sx={{ display: 'inline-flex', alignItems: 'center', gap: 0.75 }}>
          <Box component="span" sx={{ width: 8, height: 8, borderRadius: '50%', bgcolor: colour ?? 'text.disabled', flexShrink: 0 }} />
          {label.name}
        </Box>
      }
      sx={{ borderColor: colour ?? undefined }}
    />
  );
}

export const TONE_COLOUR = { ok: 'success.main', bad: 'error.main', run: 'warning.main', idle: 'text.disabled' } as const;

export function Dot({ tone }: { tone: keyof typeof TONE_COLOUR }) {
  return <Box component="span" sx={{ width: 8, height: 8, borderRadius: '50%', bgcolor: TONE_COLOUR[tone], flexShrink: 0, display: 'inline-block' }} />;
}
