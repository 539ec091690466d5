// Pure rules of the diff views: word-level highlighting, the side-by-side pairing, the loading policy of
// big change sets and the file status shown beside a path. Shared by the single-file viewer, the
// multi-file diff, and every view that reads a change set (commit detail, pull requests, compare).
import type { DiffLine, FileDiff, FileStat, Hunk } from '../../api/records';

// ---- word-level highlighting --------------------------------------------------------------------

/** A run of one line's text: changed (drawn on a tint) or kept. */
export interface WordRun {
  text: string;
  changed: boolean;
}

const MAX_TOKEN_PAIRS = 40_000;
const MIN_SHARED = 0.3;

// A surrogate pair is one token, as with the unicode flag, whose expanded classes cost the first diff of
// a page several times as much to compile.
const TOKEN = /[A-Za-z0-9_]+|\s+|[\uD800-\uDBFF][\uDC00-\uDFFF]|[^A-Za-z0-9_\s]/g;

export function tokenize(text: string): string[] {
  return text.match(TOKEN) ?? [];
}

const isSpace = (t: string) => /^\s+$/.test(t);

function runsOf(tokens: string[], kept: boolean[]): WordRun[] {
  const out: WordRun[] = [];
  for (let i = 0; i < tokens.length; i++) {
    const changed = !kept[i];
    const last = out[out.length - 1];
    if (last && last.changed === changed) last.text += tokens[i];
    else out.push({ text: tokens[i], changed });
  }
  return out;
}

/** The runs of a removed line and the added line paired with it, or null when nothing is highlighted. */
export function wordDiff(oldText: string, newText: string): { old: WordRun[]; new: WordRun[] } | null {
  if (oldText === newText) return null;
  const a = tokenize(oldText);
  const b = tokenize(newText);
  if (a.length === 0 || b.length === 0 || a.length * b.length > MAX_TOKEN_PAIRS) return null;
  // Longest common subsequence from the end, 16-bit cells.
  const w = b.length + 1;
  const t = new Uint16Array((a.length + 1) * w);
  for (let i = a.length - 1; i >= 0; i--)
    for (let j = b.length - 1; j >= 0; j--)
      t[i * w + j] = a[i] === b[j] ? t[(i + 1) * w + j + 1] + 1 : Math.max(t[(i + 1) * w + j], t[i * w + j + 1]);
  const keptA = new Array<boolean>(a.length).fill(false);
  const keptB = new Array<boolean>(b.length).fill(false);
  let kept = 0;
  let i = 0;
  let j = 0;
  while (i < a.length && j < b.length) {
    if (a[i] === b[j]) {
      keptA[i] = keptB[j] = true;
      if (!isSpace(a[i])) kept++;
      i++;
      j++;
    } else if (t[(i + 1) * w + j] >= t[i * w + j + 1]) i++;
    else j++;
  }
  const words = a.filter((x) => !isSpace(x)).length + b.filter((x) => !isSpace(x)).length;
  if (words > 0 && (2 * kept) / words < MIN_SHARED) return null;
  return { old: runsOf(a, keptA), new: runsOf(b, keptB) };
}

/** Per line index of a hunk, the runs of that line when it is part of a highlighted pair. */
export function hunkWordRuns(lines: readonly DiffLine[]): Map<number, WordRun[]> {
  const out = new Map<number, WordRun[]>();
  let i = 0;
  while (i < lines.length) {
    if (lines[i].kind !== 'removed') {
      i++;
      continue;
    }
    const r0 = i;
    while (i < lines.length && lines[i].kind === 'removed') i++;
    const a0 = i;
    while (i < lines.length && lines[i].kind === 'added') i++;
    const pairs = Math.min(a0 - r0, i - a0);
    for (let k = 0; k < pairs; k++) {
      const d = wordDiff(lines[r0 + k].content, lines[a0 + k].content);
      if (!d) continue;
      out.set(r0 + k, d.old);
      out.set(a0 + k, d.new);
    }
  }
  return out;
}

// ---- side-by-side pairing -----------------------------------------------------------------------

/** One split row: either side may be empty. `leftIndex`/`rightIndex` are line indexes in the hunk. */
export interface SplitRow {
  left?: DiffLine;
  right?: DiffLine;
  leftIndex?: number;
  rightIndex?: number;
}

/**
 * Walks a hunk's lines as split rows, calling row(left, right) with each side's line index (-1: none): a
 * context line is on both sides, a run of removed lines is paired line by line with the added run after it.
 */
export function forEachSplitRow(lines: readonly DiffLine[], row: (left: number, right: number) => void): void {
  let i = 0;
  while (i < lines.length) {
    if (lines[i].kind === 'context') {
      row(i, i);
      i++;
      continue;
    }
    const r0 = i;
    while (i < lines.length && lines[i].kind === 'removed') i++;
    const a0 = i;
    while (i < lines.length && lines[i].kind === 'added') i++;
    // a line of no known kind is skipped rather than walked forever
    if (i === r0) {
      i++;
      continue;
    }
    const removed = a0 - r0;
    const added = i - a0;
    for (let k = 0; k < Math.max(removed, added); k++) row(k < removed ? r0 + k : -1, k < added ? a0 + k : -1);
  }
}

export function splitRows(lines: readonly DiffLine[]): SplitRow[] {
  const out: SplitRow[] = [];
  forEachSplitRow(lines, (l, r) => {
    const row: SplitRow = {};
    if (l >= 0) Object.assign(row, { left: lines[l], leftIndex: l });
    if (r >= 0) Object.assign(row, { right: lines[r], rightIndex: r });
    out.push(row);
  });
  return out;
}

// ---- hidden context between hunks ---------------------------------------------------------------

/** The new-side line range hidden before each hunk: [from, to] inclusive, count = to - from + 1 (>= 0). */
export function gapBefore(hunks: readonly Hunk[], index: number): { from: number; to: number; count: number } {
  const prev = hunks[index - 1];
  const from = prev ? prev.newStart + prev.newCount : 1;
  const to = hunks[index].newStart - 1;
  return { from, to, count: Math.max(0, to - from + 1) };
}

// ---- status of a file in a change set -----------------------------------------------------------

export type DiffStatus = 'added' | 'modified' | 'deleted' | 'renamed' | 'binary';

export function statusOfStat(s: FileStat): DiffStatus {
  if (s.binary) return 'binary';
  if (s.status === 'added' || s.status === 'deleted' || s.status === 'renamed') return s.status;
  return 'modified';
}

/** The added and removed lines of a file's hunks. */
export function lineCounts(d: Pick<FileDiff, 'hunks'>): { added: number; removed: number } {
  let added = 0;
  let removed = 0;
  for (const h of d.hunks)
    for (const l of h.lines) {
      if (l.kind === 'added') added++;
      else if (l.kind === 'removed') removed++;
    }
  return { added, removed };
}

export function statusOfDiff(d: FileDiff): DiffStatus {
  if (d.binary) return 'binary';
  if (d.oldPath && d.oldPath !== d.path) return 'renamed';
  const { added, removed } = lineCounts(d);
  if (added > 0 && removed === 0) return 'added';
  if (removed > 0 && added === 0) return 'deleted';
  return 'modified';
}

/** Five blocks: how many are drawn and how many of them are green. */
export function statBlocks(added: number, deleted: number): { blocks: number; green: number } {
  const total = added + deleted;
  const blocks = total === 0 ? 0 : Math.min(5, total);
  return { blocks, green: total === 0 ? 0 : Math.round((added / total) * blocks) };
}

export function displayPath(f: { path: string; oldPath: string | null }): string {
  return f.oldPath && f.oldPath !== f.path ? `${f.oldPath} → ${f.path}` : f.path;
}

// ---- the loading policy of big change sets ------------------------------------------------------

export type LoadPolicy = 'lockfile' | 'big' | 'lazy' | 'prefetch';

const LOCKFILES = new Set([
  'pnpm-lock.yaml', 'package-lock.json', 'npm-shrinkwrap.json', 'yarn.lock', 'bun.lock', 'bun.lockb', 'cargo.lock',
  'gemfile.lock', 'composer.lock', 'poetry.lock', 'pipfile.lock', 'go.sum', 'pubspec.lock', 'packages.lock.json', 'flake.lock',
]);

export function loadPolicy(s: Pick<FileStat, 'path' | 'added' | 'deleted'>): LoadPolicy {
  const base = s.path.slice(s.path.lastIndexOf('/') + 1).toLowerCase();
  if (LOCKFILES.has(base)) return 'lockfile';
  const lines = s.added + s.deleted;
  if (lines > 1000) return 'big';
  if (lines > 300) return 'lazy';
  return 'prefetch';
}

export const BATCH_SIZE = 40;

export function batches<T>(items: readonly T[], size = BATCH_SIZE): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

export interface DeferredInfo {
  reason: LoadPolicy;
  lines: number;
  state: 'idle' | 'loading' | 'error';
  autoload: boolean;
}

// Word runs are computed when a line is first drawn, for its pair only, and kept while the hunk lives:
// a hunk of a whole file costs nothing for the lines out of view.
const runCache = new WeakMap<object, Map<number, WordRun[] | null>>();

/** The runs of line `index` of a hunk when it is part of a highlighted pair (as `hunkWordRuns` pairs them). */
export function lineRuns(h: { lines: readonly DiffLine[] }, index: number): WordRun[] | undefined {
  let cache = runCache.get(h);
  if (!cache) {
    cache = new Map();
    runCache.set(h, cache);
  }
  const hit = cache.get(index);
  if (hit !== undefined) return hit ?? undefined;
  const { lines } = h;
  const kind = lines[index]?.kind;
  let pair: [number, number] | null = null;
  if (kind === 'removed' || kind === 'added') {
    // the block of removed lines and the block of added lines right after it
    let r0: number;
    let a0: number;
    if (kind === 'removed') {
      r0 = index;
      while (r0 > 0 && lines[r0 - 1].kind === 'removed') r0--;
      a0 = index;
      while (a0 < lines.length && lines[a0].kind === 'removed') a0++;
    } else {
      a0 = index;
      while (a0 > 0 && lines[a0 - 1].kind === 'added') a0--;
      r0 = a0;
      while (r0 > 0 && lines[r0 - 1].kind === 'removed') r0--;
    }
    let end = a0;
    while (end < lines.length && lines[end].kind === 'added') end++;
    const k = kind === 'removed' ? index - r0 : index - a0;
    if (k < Math.min(a0 - r0, end - a0)) pair = [r0 + k, a0 + k];
  }
  if (!pair) {
    cache.set(index, null);
    return undefined;
  }
  const d = wordDiff(lines[pair[0]].content, lines[pair[1]].content);
  cache.set(pair[0], d ? d.old : null);
  cache.set(pair[1], d ? d.new : null);
  return (index === pair[0] ? d?.old : d?.new) ?? undefined;
}
