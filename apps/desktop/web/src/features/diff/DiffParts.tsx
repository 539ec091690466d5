// Small pieces shared by the diff views: the line text with its word highlights, the layout switch and
// the cells of the side-by-side layout.
import { alpha, useTheme, type Theme } from '@mui/material/styles';
import { memo, type CSSProperties, type ReactNode } from 'react';
import type { DiffLine } from '../../api/records';
import { translate } from '../../i18n/i18n';
import type { DiffView } from '../../settings/settings';
import { MONO_STACK } from '../../theme/tokens';
import type { WordRun } from './rules';
import './diffSheet.css';
import { perTheme } from '../../theme/perTheme';

export const ROW_H = 18;
export const mono = { fontFamily: MONO_STACK, fontSize: 12, lineHeight: `${ROW_H}px` } as const;

const svg = (body: string, colour: string) =>
  `url("data:image/svg+xml,${encodeURIComponent(`<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16' fill='none' stroke='${colour}' stroke-width='2.4' stroke-linecap='round' stroke-linejoin='round'>${body}</svg>`)}")`;

/**
 * The theme's values for the diff lists' rules (diffSheet.css), as custom properties set on the list
 * that holds the rows: the rules themselves are parsed once with the page, so drawing a diff makes no
 * style. One object per theme.
 */
export const diffSheetVars = perTheme((t: Theme): CSSProperties => {
  const p = t.palette;
  const hover = p.action.hoverOpacity;
  const vars = {
    '--df-faint': p.text.disabled,
    '--df-secondary': p.text.secondary,
    '--df-divider': p.divider,
    '--df-hover': p.action.hover,
    '--df-selected': p.action.selected,
    '--df-disabled': p.action.disabled,
    '--df-disabled-bg': p.action.disabledBackground,
    '--df-primary': p.primary.main,
    '--df-on-primary': p.primary.contrastText,
    '--df-primary-05': alpha(p.primary.main, 0.05),
    '--df-primary-06': alpha(p.primary.main, 0.06),
    '--df-primary-12': alpha(p.primary.main, 0.12),
    '--df-primary-50': alpha(p.primary.main, 0.5),
    '--df-primary-hover': alpha(p.primary.main, hover),
    '--df-focus': alpha(p.primary.main, 0.6),
    '--df-error': p.error.main,
    '--df-error-hover': alpha(p.error.main, hover),
    '--df-added-06': alpha(p.success.main, 0.06),
    '--df-added-10': alpha(p.success.main, 0.1),
    '--df-added-16': alpha(p.success.main, 0.16),
    '--df-word-added': alpha(p.success.main, 0.34),
    '--df-removed-06': alpha(p.error.main, 0.06),
    '--df-removed-10': alpha(p.error.main, 0.1),
    '--df-removed-16': alpha(p.error.main, 0.16),
    '--df-word-removed': alpha(p.error.main, 0.34),
    '--df-cell-none': alpha(p.text.primary, 0.03),
    '--df-tick': svg(`<path d='M3.5 8.5l3 3 6-7'/>`, p.primary.contrastText),
    '--df-dash': svg(`<path d='M4 8h8'/>`, p.primary.contrastText),
    '--df-s05': t.spacing(0.5),
    '--df-s075': t.spacing(0.75),
    '--df-s1': t.spacing(1),
    '--df-s2': t.spacing(2),
    '--df-s3': t.spacing(3),
    '--df-radius': `${t.shape.borderRadius}px`,
    '--df-button-font': t.typography.button.fontFamily,
    '--df-button-weight': t.typography.button.fontWeight,
    '--df-button-transition': t.transitions.create(['background-color', 'border-color'], { duration: t.transitions.duration.short }),
    '--df-bg': p.background.default,
    '--df-mono': MONO_STACK,
    '--df-side-staged': alpha(p.success.main, 0.16),
    '--df-side-unstaged': alpha(p.warning.main, 0.16),
  } as CSSProperties;
  return vars;
});

/** The faces and sizes the diff rows draw in, with the symbols they take from a fallback face. */
const rowFonts = perTheme((t: Theme): Array<[font: string, sample: string]> => [
  [`400 12px ${MONO_STACK}`, '0+-⋯—'],
  [`700 12px ${MONO_STACK}`, '0▾▸'],
  [`400 10px ${MONO_STACK}`, '✓'],
  [`${t.typography.button.fontWeight} 11.5px ${t.typography.button.fontFamily}`, 'S'],
]);
const readyFonts = new Set<string>();

/**
 * Readies the faces the diff rows draw in by measuring a sample of each on a canvas. The first text in
 * a face at a size asks the system for its rendering settings, and a symbol the face lacks for a
 * fallback face (about a millisecond each in chromium): a view calls this as its frame is drawn, so
 * that is done before its rows arrive, not in the frame that draws them. Once per face and size.
 */
export function readyRowFonts(t: Theme) {
  if (typeof document === 'undefined') return;
  let ctx: CanvasRenderingContext2D | null | undefined;
  for (const [font, sample] of rowFonts(t)) {
    if (readyFonts.has(font)) continue;
    readyFonts.add(font);
    try {
      ctx ??= document.createElement('canvas').getContext('2d');
    } catch {
      ctx = null;
    }
    if (!ctx) return;
    ctx.font = font;
    ctx.measureText(sample);
  }
}

/**
 * The line's text; changed words are marked and tinted by the row's kind through the list's rules. A
 * plain function, not a component: a row's cells are drawn with the row, without a fiber each.
 */
export function lineText(line: DiffLine, runs?: WordRun[]): ReactNode {
  if (!runs) return line.content === '' ? ' ' : line.content;
  return runs.map((r, i) =>
    r.changed ? (
      <span key={i} className="df-word" data-word="changed">{r.text}</span>
    ) : (
      <span key={i}>{r.text}</span>
    ),
  );
}

/** A unified line's cells under the row sheet: both line numbers, the sign and the text. */
export function lineCells(line: DiffLine, runs?: WordRun[]): ReactNode {
  return (
    <>
      <div className="df-num">{line.oldLineno ?? ''}</div>
      <div className="df-num">{line.newLineno ?? ''}</div>
      <div className="df-sign">{line.kind === 'added' ? '+' : line.kind === 'removed' ? '-' : ' '}</div>
      <div className="df-text">{lineText(line, runs)}</div>
    </>
  );
}

/** The theme's values the layout switch's rules read (diffSheet.css), set on the switch; one object per theme. */
const switchVars = perTheme((t: Theme): CSSProperties => {
  const p = t.palette;
  const a = p.action;
  return {
    '--df-button-font': t.typography.button.fontFamily,
    '--df-button-weight': t.typography.button.fontWeight,
    '--dv-button-spacing': t.typography.button.letterSpacing,
    '--df-divider': p.divider,
    '--df-radius': `${t.shape.borderRadius}px`,
    '--df-focus': alpha(p.primary.main, 0.6),
    '--dv-active': a.active,
    '--dv-text': p.text.primary,
    '--dv-text-hover': alpha(p.text.primary, a.hoverOpacity),
    '--dv-text-selected': alpha(p.text.primary, a.selectedOpacity),
    '--dv-text-selected-hover': alpha(p.text.primary, a.selectedOpacity + a.hoverOpacity),
  } as CSSProperties;
});

/** Unified or side by side: a plain two-button group drawn like the library's small toggle group. */
export function LayoutSwitch({ value, onChange }: { value: DiffView; onChange: (v: DiffView) => void }) {
  const theme = useTheme();
  return (
    <div className="df-switch" role="group" style={switchVars(theme)}>
      {(['unified', 'split'] as const).map((v) => (
        <button key={v} type="button" className="dv-switch-btn" aria-pressed={value === v} value={v} onClick={() => value !== v && onChange(v)} data-testid={`diff-${v}`}>
          {translate(v === 'unified' ? 'diff.unified' : 'diff.split')}
        </button>
      ))}
    </div>
  );
}

/** One side of a split row: line number column and the text, tinted by kind (rules of `diffRowSheet`). */
export const SplitCell = memo(function SplitCell({ line, side, runs }: { line?: DiffLine; side: 'left' | 'right'; runs?: WordRun[] }) {
  const tint = !line ? 'none' : line.kind === 'removed' && side === 'left' ? 'removed' : line.kind === 'added' && side === 'right' ? 'added' : undefined;
  const no = line ? (side === 'left' ? line.oldLineno : line.newLineno) : null;
  return (
    <div className={side === 'left' ? 'df-cell df-cell-left' : 'df-cell'} data-tint={tint} data-line={line?.kind}>
      <div className="df-cell-no">{no ?? ''}</div>
      <div className="df-cell-text">{line ? lineText(line, runs) : ''}</div>
    </div>
  );
});
