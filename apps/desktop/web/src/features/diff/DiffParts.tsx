// Small pieces shared by the diff views: the line text with its word highlights, the layout switch and
// the cells of the side-by-side layout.
import Box from '@mui/material/Box';
import ToggleButton from '@mui/material/ToggleButton';
import ToggleButtonGroup from '@mui/material/ToggleButtonGroup';
import { alpha, useTheme } from '@mui/material/styles';
import { memo } from 'react';
import type { DiffLine } from '../../api/records';
import { translate } from '../../i18n/i18n';
import type { DiffView } from '../../settings/settings';
import { MONO_STACK } from '../../theme/tokens';
import type { WordRun } from './rules';

export const ROW_H = 18;
export const mono = { fontFamily: MONO_STACK, fontSize: 12, lineHeight: `${ROW_H}px` } as const;

export function LineText({ line, runs }: { line: DiffLine; runs?: WordRun[] }) {
  const theme = useTheme();
  if (!runs) return <>{line.content === '' ? ' ' : line.content}</>;
  const tint = alpha(line.kind === 'added' ? theme.palette.success.main : theme.palette.error.main, 0.34);
  return (
    <>
      {runs.map((r, i) =>
        r.changed ? (
          <Box key={i} component="span" data-word="changed" sx={{ bgcolor: tint, borderRadius: '3px' }}>{r.text}</Box>
        ) : (
          <span key={i}>{r.text}</span>
        ),
      )}
    </>
  );
}

export function LayoutSwitch({ value, onChange }: { value: DiffView; onChange: (v: DiffView) => void }) {
  return (
    <ToggleButtonGroup size="small" exclusive value={value} onChange={(_, v: DiffView | null) => v && onChange(v)} sx={{ '& .MuiToggleButton-root': { py: 0.1, px: 1, fontSize: 11.5, textTransform: 'none' } }}>
      <ToggleButton value="unified" data-testid="diff-unified">{translate('diff.unified')}</ToggleButton>
      <ToggleButton value="split" data-testid="diff-split">{translate('diff.split')}</ToggleButton>
    </ToggleButtonGroup>
  );
}

/** One side of a split row: line number column and the text, tinted by kind. */
export const SplitCell = memo(function SplitCell({ line, side, runs }: { line?: DiffLine; side: 'left' | 'right'; runs?: WordRun[] }) {
  const theme = useTheme();
  const bg = !line
    ? alpha(theme.palette.text.primary, 0.03)
    : line.kind === 'removed' && side === 'left'
      ? alpha(theme.palette.error.main, 0.1)
      : line.kind === 'added' && side === 'right'
        ? alpha(theme.palette.success.main, 0.1)
        : undefined;
  const no = line ? (side === 'left' ? line.oldLineno : line.newLineno) : null;
  return (
    <Box sx={{ flex: 1, minWidth: 0, display: 'flex', bgcolor: bg, borderRight: side === 'left' ? 1 : 0, borderColor: 'divider' }}>
      <Box sx={{ width: 40, flexShrink: 0, textAlign: 'right', pr: 1, color: 'text.disabled', userSelect: 'none' }}>{no ?? ''}</Box>
      <Box sx={{ flex: 1, whiteSpace: 'pre', overflow: 'hidden' }}>{line ? <LineText line={line} runs={runs} /> : ''}</Box>
    </Box>
  );
});
