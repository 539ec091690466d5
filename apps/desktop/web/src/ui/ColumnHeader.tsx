// The column header of the history list: lane area, commit, SHA, author and date, each resizable,
// and the row-density button.
import Box from '@mui/material/Box';
import IconButton from '@mui/material/IconButton';
import { useRef } from 'react';
import { translate } from '../i18n/i18n';
import { DEFAULT_GRAPH_COLUMNS, type GraphColumns } from '../settings/keys';
import { nextDensity, type GraphDensity } from '../settings/settings';
import { Tip } from './Tip';

export type Column = keyof GraphColumns;

const clamp = (v: number, lo: number, hi: number) => Math.round(Math.min(hi, Math.max(lo, v)));

/** A column's width after a drag of `delta` pixels; handles on a left edge widen when dragged left. */
export function columnWidth(column: Column, start: number, delta: number): number {
  switch (column) {
    case 'lanes':
      return clamp(start + delta, 48, 640);
    case 'date':
      return clamp(start - delta, 44, 52);
    default:
      return clamp(start - delta, 44, 320);
  }
}

const DENSITY_GAP: Record<GraphDensity, number> = { comfortable: 5, compact: 3.5, dense: 2.5 };

function Handle({ side, onStart, onReset }: { side: 'left' | 'right'; onStart: (x: number) => void; onReset: () => void }) {
  return (
    <Box
      role="separator"
      aria-label={translate('columns.resize')}
      aria-orientation="vertical"
      onMouseDown={(e) => {
        e.preventDefault();
        onStart(e.clientX);
      }}
      onDoubleClick={onReset}
      sx={{
        position: 'absolute', top: 0, bottom: 0, [side]: -6, width: 12, cursor: 'col-resize', zIndex: 1,
        '&::after': { content: '""', position: 'absolute', top: 4, bottom: 4, left: 5, width: 2, borderRadius: 1 },
        '&:hover::after, &.dragging::after': { bgcolor: 'primary.main' },
      }}
    />
  );
}

export interface ColumnHeaderProps {
  widths: GraphColumns;
  setWidths: (w: GraphColumns) => void;
  laneWidth: number;
  density?: GraphDensity;
  setDensity?: (d: GraphDensity) => void;
  /** The columns beside the summary that show (all by default); a narrow list leaves some out. */
  shown?: readonly Exclude<Column, 'lanes'>[];
}

const ALL_SHOWN = ['sha', 'author', 'date'] as const;

export function ColumnHeader({ widths, setWidths, laneWidth, density, setDensity, shown = ALL_SHOWN }: ColumnHeaderProps) {
  const latest = useRef(widths);
  latest.current = widths;
  const drag = (column: Column, x0: number) => {
    const start = latest.current[column];
    const body = document.body.style;
    const saved = { cursor: body.cursor, userSelect: body.userSelect };
    body.cursor = 'col-resize';
    body.userSelect = 'none';
    const move = (e: MouseEvent) => setWidths({ ...latest.current, [column]: columnWidth(column, start, e.clientX - x0) });
    const up = () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
      body.cursor = saved.cursor;
      body.userSelect = saved.userSelect;
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  };
  const reset = (column: Column) => setWidths({ ...latest.current, [column]: DEFAULT_GRAPH_COLUMNS[column] });
  const heading = { fontSize: '0.5625rem', letterSpacing: '0.06em', textTransform: 'uppercase', fontWeight: 700, color: 'text.secondary', whiteSpace: 'nowrap', overflow: 'hidden' } as const;
  const gap = density ? DENSITY_GAP[density] : 0;
  return (
    <Box sx={{ display: 'flex', alignItems: 'center', height: 26, borderBottom: 1, borderColor: 'divider', flexShrink: 0 }} data-testid="column-header">
      <Box sx={{ position: 'relative', width: laneWidth, flexShrink: 0, height: '100%' }}>
        <Handle side="right" onStart={(x) => drag('lanes', x)} onReset={() => reset('lanes')} />
      </Box>
      <Box
        sx={{ flex: 1, minWidth: 0, display: 'grid', alignItems: 'center', px: 1.5, columnGap: 1.25 }}
        style={{ gridTemplateColumns: ['minmax(0, 1fr)', ...shown.map((c) => `minmax(0, ${widths[c]}px)`)].join(' ') }}
      >
        <Box sx={heading}>{translate('columns.commit')}</Box>
        {shown.map((c) => (
          <Box key={c} sx={{ ...heading, position: 'relative', textAlign: c === 'date' ? 'right' : 'left', overflow: 'visible' }}>
            <Box component="span" sx={{ display: 'block', overflow: 'hidden' }}>{translate(`columns.${c}`)}</Box>
            <Handle side="left" onStart={(x) => drag(c, x)} onReset={() => reset(c)} />
          </Box>
        ))}
      </Box>
      {density && setDensity && (
        <Tip title={translate(`graph.density.${density}`)}>
          <IconButton size="small" aria-label={translate('density.label')} onClick={() => setDensity(nextDensity(density))} sx={{ mr: 0.5, width: 24, height: 24 }}>
            <Box component="svg" viewBox="0 0 16 16" sx={{ width: 14, height: 14, stroke: 'currentColor', strokeWidth: 1.6, strokeLinecap: 'round' }}>
              {[-1, 0, 1].map((k) => <line key={k} x1="3" x2="13" y1={8 + k * gap} y2={8 + k * gap} />)}
            </Box>
          </IconButton>
        </Tip>
      )}
    </Box>
  );
}
