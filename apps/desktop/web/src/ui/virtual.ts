// Which rows of a long list are rendered: pure window arithmetic shared by every virtual list.

export const OVERSCAN = 8;
/** Rows rendered before the first measurement, and after a shrink left the window past the end. */
export const INITIAL_ROWS = 120;
/** Lists up to this many rows render every row. */
export const VIRTUAL_THRESHOLD = 200;

export interface RowWindow {
  first: number;
  /** exclusive */
  last: number;
}

export function initialWindow(count: number): RowWindow {
  return { first: 0, last: Math.min(count, INITIAL_ROWS) };
}

/**
 * Rows of equal height h; y is the visible top of the list, v the viewport height; `overscan` rows kept
 * ready on each side for scrolling.
 */
export function fixedWindow(count: number, h: number, y: number, v: number, overscan = OVERSCAN): RowWindow {
  if (v <= 0 || h <= 0) return { first: 0, last: count };
  return {
    first: Math.max(0, Math.floor(y / h) - overscan),
    last: Math.min(count, Math.ceil((y + v) / h) + overscan),
  };
}

/** Running sums of the row heights: S[0] = 0, S[k+1] = S[k] + h[k]. */
export function prefixTable(heights: readonly number[]): Float64Array {
  const s = new Float64Array(heights.length + 1);
  for (let i = 0; i < heights.length; i++) s[i + 1] = s[i] + heights[i];
  return s;
}

/**
 * The largest i in 0..n-1 with S[i] <= y (0 when none): with ascending starts, the part holding position
 * y of a list made of parts (parts without rows share their start with the next; the last is found).
 */
export function lastAtOrBefore(s: ArrayLike<number>, n: number, y: number): number {
  let lo = 0;
  let hi = n - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (s[mid] <= y) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

export function variableWindow(s: Float64Array, y: number, v: number, overscan = OVERSCAN): RowWindow {
  const n = s.length - 1;
  if (n <= 0) return { first: 0, last: 0 };
  if (v <= 0) return { first: 0, last: n };
  const top = Math.max(0, y);
  const firstVisible = top >= s[n] ? n : lastAtOrBefore(s, n, top);
  const lastVisible = lastAtOrBefore(s, n, top + v - 0.001);
  return { first: Math.max(0, firstVisible - overscan), last: Math.min(n, lastVisible + 1 + overscan) };
}

/** The rows to render: the window, plus pinned rows that exist and lie outside it, ascending. */
export function renderedRows(win: RowWindow, count: number, pinned: readonly number[] = []): number[] {
  const out: number[] = [];
  for (let i = win.first; i < Math.min(win.last, count); i++) out.push(i);
  const extra = [...new Set(pinned)].filter((i) => i >= 0 && i < count && (i < win.first || i >= win.last));
  if (extra.length === 0) return out;
  return [...out, ...extra].sort((a, b) => a - b);
}

/** A window that lies beyond a shrunk list starts again from the top. */
export function clampWindow(win: RowWindow, count: number): RowWindow {
  return win.first >= count && count >= 0 ? initialWindow(count) : win;
}
