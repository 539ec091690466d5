import { describe, expect, it } from 'vitest';
import { planSlots } from './rowSlots';

/** Applies a plan to a page order, as the list does with its elements. */
function apply(order: number[], moves: { slot: number; before: number | null }[]): number[] {
  const out = [...order];
  for (const m of moves) {
    out.splice(out.indexOf(m.slot), 1);
    out.splice(m.before === null ? out.length : out.indexOf(m.before), 0, m.slot);
  }
  return out;
}

/** Slots 0..n-1 in page order showing lines first.. (the rest none), as after a plain fill. */
function showing(n: number, first: number, count: number): { order: number[]; shows: Int32Array } {
  const shows = new Int32Array(n).fill(-1);
  for (let i = 0; i < count; i++) shows[i] = first + i;
  return { order: Array.from({ length: n }, (_, i) => i), shows };
}

describe('row slots as the window moves', () => {
  // [what, slots, shown first, shown count, new first, new count, rows written, rows emptied, rows moved]
  const cases: [string, number, number, number, number, number, number, number, number][] = [
    ['first fill of an empty pool', 10, 0, 0, 0, 6, 6, 0, 0],
    ['same window', 10, 5, 8, 5, 8, 0, 0, 0],
    ['down by two: the unused rows at the end take the new lines, the top two are emptied', 10, 0, 8, 2, 8, 2, 2, 0],
    ['down by two into a larger window', 10, 0, 6, 2, 8, 4, 2, 0],
    ['down by two with no unused row: the top two move to the end', 8, 0, 8, 2, 8, 2, 0, 2],
    ['up by three: three rows moved to the top', 10, 10, 8, 7, 8, 3, 2, 3],
    ['a jump past the window writes rows where they are', 10, 0, 8, 500, 8, 8, 2, 0],
    ['a smaller window empties the rest', 10, 0, 8, 0, 3, 0, 5, 0],
    ['the last lines of a file', 10, 90, 10, 95, 5, 0, 5, 0],
  ];
  it.each(cases)('%s', (_what, n, f0, c0, f1, c1, written, emptied, moved) => {
    const { order, shows } = showing(n, f0, c0);
    const plan = planSlots(order, shows, f1, c1);
    const page = apply(order, plan.moves);
    // the shown rows are the window's lines, in line order in the page
    expect(page.map((s) => plan.shows[s]).filter((l) => l >= 0)).toEqual(Array.from({ length: c1 }, (_, i) => f1 + i));
    // rows still in view keep their line (nothing written), only what changes is written or moved
    expect(plan.changed.filter((s) => plan.shows[s] >= 0).length).toBe(written);
    expect(plan.changed.filter((s) => plan.shows[s] < 0).length).toBe(emptied);
    expect(plan.moves.length).toBe(moved);
    for (const s of order) if (shows[s] >= f1 && shows[s] < f1 + c1) expect(plan.shows[s]).toBe(shows[s]);
  });

  it('keeps line order over a walk of windows in both directions, and empties stale rows', () => {
    let order = Array.from({ length: 12 }, (_, i) => 11 - i);
    // stale text (another file's lines) in two slots
    let shows: Int32Array = Int32Array.from({ length: 12 }, (_, i) => (i < 2 ? -2 : -1));
    for (const [f, c] of [[0, 9], [3, 9], [4, 12], [40, 10], [35, 12], [36, 1], [0, 0], [7, 11]]) {
      const plan = planSlots(order, shows, f, c);
      order = apply(order, plan.moves);
      shows = plan.shows;
      expect(order.map((s) => shows[s]).filter((l) => l >= 0)).toEqual(Array.from({ length: c }, (_, i) => f + i));
      expect(shows.every((l) => l >= -1)).toBe(true);
    }
  });
});
