// Pure rules of the staging panel and the diff viewer: the two file lists, the row badges, line
// selections with Shift ranges, the items of the unified list with its gaps, and the mapping of lines
// chosen in the whole-file view onto the back end's three-line hunks.
import type { DiffLine, FileDiff, FileStatus, Hunk } from '../../api/records';
import type { FileStatusKind } from '../../theme/scales';
import { forEachSplitRow, gapBefore, type SplitRow } from '../diff/rules';
import { lastAtOrBefore } from '../../ui/virtual';

export function unstagedList(files: readonly FileStatus[]): FileStatus[] {
  return files.filter((f) => f.worktree !== 'unmodified');
}

export function stagedList(files: readonly FileStatus[]): FileStatus[] {
  return files.filter((f) => f.index !== 'unmodified' && f.index !== 'untracked');
}

const BADGED = new Set(['modified', 'added', 'deleted', 'renamed', 'copied', 'untracked']);

/** The badge of a row: its own side's code, "conflicted" for unmerged, none otherwise. */
export function rowBadge(f: FileStatus, staged: boolean): FileStatusKind | null {
  const code = staged ? f.index : f.worktree;
  if (code === 'unmerged') return 'conflicted';
  return BADGED.has(code) ? (code as FileStatusKind) : null;
}

// ---- selections ---------------------------------------------------------------------------------

export const isChange = (l: DiffLine) => l.kind !== 'context';

// Kept per hunk object: the whole-file view asks for them on every drawn row of one long hunk.
const changedCache = new WeakMap<Hunk, readonly number[]>();
export function changedIndexes(h: Hunk): readonly number[] {
  let out = changedCache.get(h);
  if (!out) {
    const found: number[] = [];
    const lines = h.lines;
    for (let i = 0; i < lines.length; i++) if (lines[i].kind !== 'context') found.push(i);
    out = found;
    changedCache.set(h, out);
  }
  return out;
}

/** A hunk's selection: no entry means every changed line. Kept in the order lines were added. */
export type Selections = ReadonlyMap<number, readonly number[]>;

export function selectedOf(sel: Selections, hunkIndex: number, h: Hunk): readonly number[] {
  return sel.get(hunkIndex) ?? changedIndexes(h);
}

/**
 * A click on changed line `index`. With Shift and an anchor in the hunk, every changed line between the
 * anchor and this one takes the opposite of this line's current state; otherwise this line flips.
 */
export function clickLine(current: readonly number[], h: Hunk, index: number, anchor: number | undefined, shift: boolean): number[] {
  const on = current.includes(index);
  const range = shift && anchor !== undefined ? [Math.min(anchor, index), Math.max(anchor, index)] : [index, index];
  const affected = changedIndexes(h).filter((i) => i >= range[0] && i <= range[1]);
  if (on) return current.filter((i) => !affected.includes(i));
  const out = [...current];
  for (const i of affected) if (!out.includes(i)) out.push(i);
  return out;
}

export function hunkCheckState(current: readonly number[], h: Hunk): 'all' | 'some' | 'none' {
  const total = changedIndexes(h).length;
  const n = current.filter((i) => i < h.lines.length && isChange(h.lines[i])).length;
  return n === 0 ? 'none' : n >= total ? 'all' : 'some';
}

// ---- the unified list ---------------------------------------------------------------------------

export type ViewerItem =
  | { kind: 'gap'; key: string; from: number; to: number | null; count: number | null }
  | { kind: 'header'; hunkIndex: number }
  | { kind: 'pad'; hunkIndex: number }
  | { kind: 'line'; hunkIndex: number; index: number }
  | { kind: 'context'; line: DiffLine };

export function viewerItems(
  diff: FileDiff,
  opts: { gaps: boolean; expanded: ReadonlySet<string>; fullLines: readonly DiffLine[] | null },
): ViewerItem[] {
  const items: ViewerItem[] = [];
  const expandGap = (key: string, from: number, to: number | null) => {
    if (!opts.expanded.has(key) || !opts.fullLines) return;
    for (const l of opts.fullLines)
      if (l.kind === 'context' && l.newLineno !== null && l.newLineno >= from && (to === null || l.newLineno <= to)) items.push({ kind: 'context', line: l });
  };
  diff.hunks.forEach((h, hunkIndex) => {
    if (opts.gaps) {
      const g = gapBefore(diff.hunks, hunkIndex);
      if (g.count > 0) {
        const key = `g${hunkIndex}`;
        items.push({ kind: 'gap', key, from: g.from, to: g.to, count: g.count });
        expandGap(key, g.from, g.to);
      }
    }
    items.push({ kind: 'header', hunkIndex }, { kind: 'pad', hunkIndex });
    h.lines.forEach((_, index) => items.push({ kind: 'line', hunkIndex, index }));
  });
  const last = diff.hunks[diff.hunks.length - 1];
  if (opts.gaps && last && opts.fullLines) {
    const from = last.newStart + last.newCount;
    if (opts.fullLines.some((l) => l.kind === 'context' && l.newLineno !== null && l.newLineno >= from)) {
      items.push({ kind: 'gap', key: 'tail', from, to: null, count: null });
      expandGap('tail', from, null);
    }
  }
  return items;
}

/** The unified list read by position: what the viewer asks of its items. */
export interface ViewerIndex {
  length: number;
  at: (i: number) => ViewerItem;
}

/**
 * The items of `viewerItems` without making one per line or per hunk: each hunk's block (its gap row,
 * the gap's opened lines, header, pad and lines) starts at a number kept in one typed array, an item is
 * made when asked by a binary search, so neither a diff of a thousand hunks nor a whole file of 100,000
 * lines builds a list before its first screen.
 */
export function viewerIndex(
  diff: FileDiff,
  opts: { gaps: boolean; expanded: ReadonlySet<string>; fullLines: readonly DiffLine[] | null },
): ViewerIndex {
  const hunks = diff.hunks;
  const count = hunks.length;
  const starts = new Float64Array(count + 1);
  const gapFrom = opts.gaps ? new Float64Array(count) : null;
  const opened = new Map<number, readonly DiffLine[]>();
  const openedLines = (key: string, from: number, to: number | null) => {
    if (!opts.expanded.has(key) || !opts.fullLines) return null;
    const lines = opts.fullLines.filter((l) => l.kind === 'context' && l.newLineno !== null && l.newLineno >= from && (to === null || l.newLineno <= to));
    return lines.length ? lines : null;
  };
  // one plain pass per hunk (it runs before the first screen, often before the code is optimised)
  const anyOpened = opts.expanded.size > 0 && !!opts.fullLines;
  let n = 0;
  let from = 1;
  for (let h = 0; h < count; h++) {
    starts[h] = n;
    const hunk = hunks[h];
    if (gapFrom) {
      // the hidden new-side lines before the hunk (as gapBefore), without an object per hunk
      const hidden = hunk.newStart - 1 >= from;
      gapFrom[h] = hidden ? from : -1;
      if (hidden) {
        n++;
        const lines = anyOpened ? openedLines(`g${h}`, from, hunk.newStart - 1) : null;
        if (lines) {
          opened.set(h, lines);
          n += lines.length;
        }
      }
      from = hunk.newStart + hunk.newCount;
    }
    n += 2 + hunk.lines.length;
  }
  starts[count] = n;
  // after the last hunk: a gap to the file's end when the whole file shows more lines there
  let tail: readonly DiffLine[] | null = null;
  let tailFrom = 0;
  const last = hunks[count - 1];
  if (opts.gaps && last && opts.fullLines) {
    tailFrom = last.newStart + last.newCount;
    if (opts.fullLines.some((l) => l.kind === 'context' && l.newLineno !== null && l.newLineno >= tailFrom)) {
      tail = openedLines('tail', tailFrom, null) ?? [];
      n += 1 + tail.length;
    }
  }
  const at = (i: number): ViewerItem => {
    if (i >= starts[count]) {
      const o = i - starts[count];
      return o === 0 ? { kind: 'gap', key: 'tail', from: tailFrom, to: null, count: null } : { kind: 'context', line: tail![o - 1] };
    }
    const h = lastAtOrBefore(starts, count, i);
    let o = i - starts[h];
    if (gapFrom && gapFrom[h] >= 0) {
      if (o === 0) {
        const from = gapFrom[h];
        const to = hunks[h].newStart - 1;
        return { kind: 'gap', key: `g${h}`, from, to, count: to - from + 1 };
      }
      o--;
      const lines = opened.get(h);
      if (lines) {
        if (o < lines.length) return { kind: 'context', line: lines[o] };
        o -= lines.length;
      }
    }
    if (o === 0) return { kind: 'header', hunkIndex: h };
    if (o === 1) return { kind: 'pad', hunkIndex: h };
    return { kind: 'line', hunkIndex: h, index: o - 2 };
  };
  return { length: n, at };
}

// ---- the split list ------------------------------------------------------------------------------

export type SplitItem = { header: number } | { row: SplitRow; hunk: number };

export interface SplitIndex {
  length: number;
  at(i: number): SplitItem;
}

/** How many split rows a hunk's lines make (as splitRows, without making them). */
function splitCount(lines: readonly DiffLine[]): number {
  let n = 0;
  forEachSplitRow(lines, () => void n++);
  return n;
}

/** A hunk's split rows as the line index on each side (-1: none), made when the hunk is first drawn. */
function splitSides(lines: readonly DiffLine[]): { left: Int32Array; right: Int32Array } {
  const n = splitCount(lines);
  const left = new Int32Array(n);
  const right = new Int32Array(n);
  let r = 0;
  forEachSplitRow(lines, (l, rt) => {
    left[r] = l;
    right[r] = rt;
    r++;
  });
  return { left, right };
}

/**
 * The split layout's items (each hunk's header, then its rows as splitRows pairs them) read by
 * position: one count per hunk up front, a hunk's pairing made when one of its rows is drawn, a row
 * object when asked, so the whole file's 100,000 lines are not paired into objects before the first screen.
 */
export function splitIndex(diff: FileDiff): SplitIndex {
  const hunks = diff.hunks;
  const count = hunks.length;
  const starts = new Float64Array(count + 1);
  let n = 0;
  for (let h = 0; h < count; h++) {
    starts[h] = n;
    n += 1 + splitCount(hunks[h].lines);
  }
  starts[count] = n;
  const sides = new Map<number, { left: Int32Array; right: Int32Array }>();
  return {
    length: n,
    at(i) {
      const lo = lastAtOrBefore(starts, count, i);
      const o = i - starts[lo];
      if (o === 0) return { header: lo };
      const lines = hunks[lo].lines;
      let s = sides.get(lo);
      if (!s) {
        s = splitSides(lines);
        sides.set(lo, s);
      }
      const l = s.left[o - 1];
      const r = s.right[o - 1];
      const row: SplitRow = {};
      if (l >= 0) Object.assign(row, { left: lines[l], leftIndex: l });
      if (r >= 0) Object.assign(row, { right: lines[r], rightIndex: r });
      return { row, hunk: lo };
    },
  };
}

// ---- whole-file view to the back end's hunks ----------------------------------------------------

/**
 * The back end rebuilds a line patch from its own diff with three lines of context, so lines chosen in
 * the whole-file view are found there by kind and line number (old number for a removed line, new
 * number for an added one). Answers one selection per back-end hunk, last hunk first: applying a later
 * hunk never moves an earlier one. Null when a chosen line is not in the back end's diff (it changed
 * meanwhile): then nothing is sent rather than another line.
 */
export function mapToHunks(lines: readonly DiffLine[], chosen: readonly number[], backend: FileDiff): Array<{ hunkIndex: number; selected: number[] }> | null {
  const groups = new Map<number, number[]>();
  for (const i of chosen) {
    const l = lines[i];
    if (!l || !isChange(l)) continue;
    let hi = -1;
    let at = -1;
    for (let k = 0; k < backend.hunks.length && at < 0; k++) {
      at = backend.hunks[k].lines.findIndex((b) =>
        b.kind === l.kind && (l.kind === 'removed' ? b.oldLineno === l.oldLineno : b.newLineno === l.newLineno) && b.content === l.content,
      );
      hi = k;
    }
    if (at < 0) return null;
    const g = groups.get(hi) ?? [];
    g.push(at);
    groups.set(hi, g);
  }
  return [...groups.entries()].sort((a, b) => b[0] - a[0]).map(([hunkIndex, selected]) => ({ hunkIndex, selected }));
}
