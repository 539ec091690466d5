// A list of equal-height rows that renders only the rows in view once it is long.
import Box from '@mui/material/Box';
import type { ReactNode } from 'react';
import { useFixedWindow } from './useRowWindow';
import { renderedRows, VIRTUAL_THRESHOLD } from './virtual';

export interface VirtualRowsProps<T> {
  items: readonly T[];
  rowH: number;
  render: (item: T, index: number) => ReactNode;
  keyOf: (item: T, index: number) => string | number;
  threshold?: number;
  wide?: boolean;
  pinned?: readonly number[];
}

const ROW = { position: 'absolute', left: 0, right: 0, display: 'flex', alignItems: 'center', '& > *': { flex: 1, minWidth: 0 } } as const;
const WIDE_ROW = { position: 'absolute', left: 0, display: 'flex', alignItems: 'center', minWidth: '100%', width: 'max-content' } as const;

export function VirtualRows<T>({ items, rowH, render, keyOf, threshold = VIRTUAL_THRESHOLD, wide = false, pinned }: VirtualRowsProps<T>) {
  if (items.length <= threshold) {
    return <>{items.map((item, i) => <Box key={keyOf(item, i)}>{render(item, i)}</Box>)}</>;
  }
  return <WindowedRows items={items} rowH={rowH} render={render} keyOf={keyOf} wide={wide} pinned={pinned} />;
}

function WindowedRows<T>({ items, rowH, render, keyOf, wide, pinned }: Omit<VirtualRowsProps<T>, 'threshold'>) {
  const { ref, window: win } = useFixedWindow(items.length, rowH);
  const rows = renderedRows(win, items.length, pinned);
  return (
    <Box
      ref={ref}
      data-virtual-rows={items.length}
      // Positions change with every scroll: inline styles, so no style rule is made per row.
      style={{ height: items.length * rowH }}
      sx={{ position: 'relative', minWidth: wide ? '100%' : undefined }}
    >
      {rows.map((i) => (
        <Box
          key={keyOf(items[i], i)}
          data-row={i}
          style={{ top: i * rowH, height: rowH }}
          sx={wide ? WIDE_ROW : ROW}
        >
          {render(items[i], i)}
        </Box>
      ))}
    </Box>
  );
}
