// Small pieces shared by the diff views: the line text with its word highlights, the layout switch and
// the cells of the side-by-side layout.
import ToggleButton from '@mui/material/ToggleButton';
import ToggleButtonGroup from '@mui/material/ToggleButtonGroup';
import { alpha, type Theme } from '@mui/material/styles';
import { memo } from 'react';
import type { DiffLine } from '../../api/records';
import { translate } from '../../i18n/i18n';
import type { DiffView } from '../../settings/settings';
import { MONO_STACK } from '../../theme/tokens';
import type { WordRun } from './rules';

export const ROW_H = 18;
export const mono = { fontFamily: MONO_STACK, fontSize: 12, lineHeight: `${ROW_H}px` } as const;

/**
 * The rules of every diff row, set once on the list that holds them: rows are plain elements with class
 * names, so mounting a row while scrolling makes no style of its own.
 */
export function diffRowSheet(t: Theme) {
  return {
    '& .df-row': { display: 'flex', height: ROW_H },
    '& .df-num': { flexShrink: 0, textAlign: 'right', color: t.palette.text.disabled, userSelect: 'none' },
    '& .df-sign': { width: 16, flexShrink: 0, textAlign: 'center', userSelect: 'none', color: t.palette.text.secondary },
    '& .df-text': { whiteSpace: 'pre', paddingRight: t.spacing(2) },
    '& .df-word': { borderRadius: '3px' },
    '& [data-kind="added"] .df-word, & .df-cell[data-line="added"] .df-word': { backgroundColor: alpha(t.palette.success.main, 0.34) },
    '& [data-kind="removed"] .df-word, & .df-cell[data-line="removed"] .df-word': { backgroundColor: alpha(t.palette.error.main, 0.34) },
    '& .df-cell': { flex: 1, minWidth: 0, display: 'flex', borderColor: t.palette.divider },
    '& .df-cell-left': { borderRight: '1px solid', borderRightColor: t.palette.divider },
    '& .df-cell[data-tint="none"]': { backgroundColor: alpha(t.palette.text.primary, 0.03) },
    '& .df-cell[data-tint="removed"]': { backgroundColor: alpha(t.palette.error.main, 0.1) },
    '& .df-cell[data-tint="added"]': { backgroundColor: alpha(t.palette.success.main, 0.1) },
    '& .df-cell-no': { width: 40, flexShrink: 0, textAlign: 'right', paddingRight: t.spacing(1), color: t.palette.text.disabled, userSelect: 'none' },
    '& .df-cell-text': { flex: 1, whiteSpace: 'pre', overflow: 'hidden' },
  } as const;
}

/** The line's text; changed words are marked and tinted by the row's kind through the list's rules. */
export function LineText({ line, runs }: { line: DiffLine; runs?: WordRun[] }) {
  if (!runs) return <>{line.content === '' ? ' ' : line.content}</>;
  return (
    <>
      {runs.map((r, i) =>
        r.changed ? (
          <span key={i} className="df-word" data-word="changed">{r.text}</span>
        ) : (
          <span key={i}>{r.text}</span>
        ),
      )}
    </>
  );
}

/** A unified line's cells under the row sheet: both line numbers, the sign and the text. */
export function LineCells({ line, runs }: { line: DiffLine; runs?: WordRun[] }) {
  return (
    <>
      <div className="df-num">{line.oldLineno ?? ''}</div>
      <div className="df-num">{line.newLineno ?? ''}</div>
      <div className="df-sign">{line.kind === 'added' ? '+' : line.kind === 'removed' ? '-' : ' '}</div>
      <div className="df-text"><LineText line={line} runs={runs} /></div>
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

/** One side of a split row: line number column and the text, tinted by kind (rules of `diffRowSheet`). */
export const SplitCell = memo(function SplitCell({ line, side, runs }: { line?: DiffLine; side: 'left' | 'right'; runs?: WordRun[] }) {
  const tint = !line ? 'none' : line.kind === 'removed' && side === 'left' ? 'removed' : line.kind === 'added' && side === 'right' ? 'added' : undefined;
  const no = line ? (side === 'left' ? line.oldLineno : line.newLineno) : null;
  return (
    <div className={side === 'left' ? 'df-cell df-cell-left' : 'df-cell'} data-tint={tint} data-line={line?.kind}>
      <div className="df-cell-no">{no ?? ''}</div>
      <div className="df-cell-text">{line ? <LineText line={line} runs={runs} /> : ''}</div>
    </div>
  );
});
