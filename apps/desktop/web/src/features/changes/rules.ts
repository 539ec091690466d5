// Pure rules of the staging panel and the diff viewer: the two file lists, the row badges, line
// selections with Shift ranges, the items of the unified list with its gaps, and the mapping of lines
// chosen in the whole-file view onto the back end's three-line hunks.
import type { DiffLine, FileDiff, FileStatus, Hunk } from '../../api/records';
import type { FileStatusKind } from '../../theme/scales';
import { gapBefore } from '../diff/rules';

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
    h.lines.forEach((l, i) => {
      if (isChange(l)) found.push(i);
    });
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

type Segment =
  | { start: number; item: ViewerItem }
  | { start: number; hunkIndex: number; count: number }
  | { start: number; lines: readonly DiffLine[] };

/**
 * The items of `viewerItems` without making one per line: a hunk's lines are one segment, found by a
 * binary search, so a whole file of 100,000 lines costs a few segments before its first screen.
 */
export function viewerIndex(
  diff: FileDiff,
  opts: { gaps: boolean; expanded: ReadonlySet<string>; fullLines: readonly DiffLine[] | null },
): ViewerIndex {
  const segs: Segment[] = [];
  let n = 0;
  const one = (item: ViewerItem) => segs.push({ start: n++, item });
  const expandGap = (key: string, from: number, to: number | null) => {
    if (!opts.expanded.has(key) || !opts.fullLines) return;
    const lines = opts.fullLines.filter((l) => l.kind === 'context' && l.newLineno !== null && l.newLineno >= from && (to === null || l.newLineno <= to));
    if (lines.length === 0) return;
    segs.push({ start: n, lines });
    n += lines.length;
  };
  diff.hunks.forEach((h, hunkIndex) => {
    if (opts.gaps) {
      const g = gapBefore(diff.hunks, hunkIndex);
      if (g.count > 0) {
        const key = `g${hunkIndex}`;
        one({ kind: 'gap', key, from: g.from, to: g.to, count: g.count });
        expandGap(key, g.from, g.to);
      }
    }
    one({ kind: 'header', hunkIndex });
    one({ kind: 'pad', hunkIndex });
    if (h.lines.length > 0) {
      segs.push({ start: n, hunkIndex, count: h.lines.length });
      n += h.lines.length;
    }
  });
  const last = diff.hunks[diff.hunks.length - 1];
  if (opts.gaps && last && opts.fullLines) {
    const from = last.newStart + last.newCount;
    if (opts.fullLines.some((l) => l.kind === 'context' && l.newLineno !== null && l.newLineno >= from)) {
      one({ kind: 'gap', key: 'tail', from, to: null, count: null });
      expandGap('tail', from, null);
    }
  }
  const at = (i: number): ViewerItem => {
    let lo = 0;
    let hi = segs.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (segs[mid].start <= i) lo = mid;
      else hi = mid - 1;
    }
    const s = segs[lo];
    if ('item' in s) return s.item;
    if ('lines' in s) return { kind: 'context', line: s.lines[i - s.start] };
    return { kind: 'line', hunkIndex: s.hunkIndex, index: i - s.start };
  };
  return { length: n, at };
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
