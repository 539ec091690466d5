// Which line each of a fixed set of row elements shows as a list's window moves: the elements showing a
// line still in the window keep it (no new text to lay out), the others take the new lines, and the shown
// rows stay in line order in the page (selection and copying follow the page's order).

export interface SlotPlan {
  /** the line each slot shows afterwards (-1: none), by slot id */
  shows: Int32Array;
  /** slots given a new line (to fill) or none (to clear), by slot id */
  changed: number[];
  /** element moves to make, in turn: put `slot` right before `before` (null: at the end) */
  moves: { slot: number; before: number | null }[];
}

/**
 * The plan for showing lines first .. first+count-1, given the slots in page order (`order`, slot ids)
 * and the line each slot shows now (`shows`, by slot id; -1 for none, another negative number for text that
 * is no line's any more: such a slot is written again or emptied). There must be at least `count` slots. Slots left without a line can sit anywhere in the page (they are drawn hidden and empty).
 */
export function planSlots(order: readonly number[], shows: ArrayLike<number>, first: number, count: number): SlotPlan {
  const next = Int32Array.from(shows);
  const kept = new Map<number, number>();
  const free: number[] = [];
  for (const s of order) {
    const line = shows[s];
    if (line >= first && line < first + count) kept.set(line, s);
    else free.push(s);
  }
  const keptSlots = new Set(kept.values());
  const changed: number[] = [];
  const moves: { slot: number; before: number | null }[] = [];
  // page order as it changes, to tell whether a slot already sits where it must
  const after = new Map<number, number | null>();
  for (let i = 0; i < order.length; i++) after.set(order[i], i + 1 < order.length ? order[i + 1] : null);
  const before = new Map<number, number | null>();
  for (let i = 0; i < order.length; i++) before.set(order[i], i > 0 ? order[i - 1] : null);
  const move = (slot: number, at: number | null) => {
    // take it out
    const p = before.get(slot) ?? null;
    const n = after.get(slot) ?? null;
    if (p !== null) after.set(p, n);
    if (n !== null) before.set(n, p);
    // put it before `at` (or last)
    let last: number | null = null;
    if (at === null) {
      for (const s of order) if (s !== slot && after.get(s) === null) last = s;
    }
    const prev = at === null ? last : (before.get(at) ?? null);
    before.set(slot, prev);
    after.set(slot, at);
    if (prev !== null) after.set(prev, slot);
    if (at !== null) before.set(at, slot);
    moves.push({ slot, before: at });
  };
  // from the last line up, so each new slot goes right before the slot of the line after it; free slots
  // are taken from the page's end, where an unused one usually is already in place
  let below: number | null = null;
  for (let line = first + count - 1; line >= first; line--) {
    let s = kept.get(line);
    if (s === undefined) {
      s = free.pop()!;
      next[s] = line;
      changed.push(s);
      if (below === null ? keptAfter(s, after, keptSlots) : after.get(s) !== below) move(s, below);
    }
    below = s;
  }
  for (const s of free) {
    if (next[s] !== -1) {
      next[s] = -1;
      changed.push(s);
    }
  }
  return { shows: next, changed, moves };
}

/** Whether a slot keeping its line sits after s (so s cannot stay where it is as the last shown row). */
function keptAfter(s: number, after: Map<number, number | null>, kept: Set<number>): boolean {
  for (let n = after.get(s) ?? null; n !== null; n = after.get(n) ?? null) if (kept.has(n)) return true;
  return false;
}
