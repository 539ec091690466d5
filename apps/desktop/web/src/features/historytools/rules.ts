// Shaping of blame and insights data for drawing: heat, runs and row offsets; bar heights and badges.
import type { ActivityBucket, BlameLine, Contributor, ForgeBlame } from '../../api/records';

export const UNCOMMITTED = /^0+$/;
export const RUN_START_H = 32;
export const ROW_H = 26;

/** Age as heat between 0 (oldest) and 1 (newest); lines without a time are ignored, all 0.5 when none has one. */
export function blameHeat(lines: readonly BlameLine[]): (t: number) => number {
  // one pass without intermediate arrays, before the first screen of a blame of 20,000 lines; a commit's
  // lines carry its one author time, so the time is read where the commit changes (reading a time, a
  // number too large to be small integer, makes a new number object each time until the loop is compiled)
  let min = Infinity;
  let max = -Infinity;
  let oid: string | null = null;
  for (let i = 0; i < lines.length; i++) {
    const l = lines[i];
    if (l.oid === oid) continue;
    oid = l.oid;
    const t = l.authorTime;
    if (!(t > 0)) continue;
    if (t < min) min = t;
    if (t > max) max = t;
  }
  if (min === Infinity) return () => 0.5;
  return (t) => (max === min ? 1 : (t - min) / (max - min));
}

/**
 * A blame's rows, shaped in slices so the first screen need not wait for the whole file: which lines start
 * a run of one commit, and the tops of the rows shaped so far (one more than those rows). The list's
 * height counts the rows not yet shaped at ROW_H each.
 */
export interface BlameShape {
  starts: Uint8Array;
  tops: Float64Array;
  shaped: number;
  height: number;
}

/**
 * Shapes the first `upTo` lines (all by default), or fewer: only as many as it takes for their rows to
 * reach `fill` pixels (a screen of them).
 */
export function blameShape(lines: readonly BlameLine[], upTo = lines.length, fill = Infinity): BlameShape {
  const k = Math.min(lines.length, Math.max(0, upTo));
  const shape = shapeRange(lines, new Uint8Array(lines.length), new Float64Array(k + 1), 0, fill);
  return shape.shaped === k ? shape : { ...shape, tops: shape.tops.slice(0, shape.shaped + 1) };
}

/** The shaping continued to the end of the file, in new arrays (the given shape is left as it is). */
export function finishBlameShape(lines: readonly BlameLine[], shape: BlameShape): BlameShape {
  const tops = new Float64Array(lines.length + 1);
  tops.set(shape.tops);
  return shapeRange(lines, shape.starts.slice(), tops, shape.shaped);
}

/** Shapes lines from `from` up to the end of `tops`. */
function shapeRange(lines: readonly BlameLine[], starts: Uint8Array, tops: Float64Array, from: number, fill = Infinity): BlameShape {
  let end = tops.length - 1;
  // a run's commit is tested once, at its first line
  let oid = from > 0 ? lines[from - 1].oid : '';
  for (let i = from; i < end; i++) {
    const o = lines[i].oid;
    let h = ROW_H;
    if (i === 0 || o !== oid) {
      starts[i] = 1;
      oid = o;
      if (!UNCOMMITTED.test(o)) h = RUN_START_H;
    }
    tops[i + 1] = tops[i] + h;
    if (tops[i + 1] >= fill) end = i + 1;
  }
  return { starts, tops, shaped: end, height: tops[end] + (lines.length - end) * ROW_H };
}

/** Bar heights in percent of the tallest bucket, never below 3 so every bucket shows. */
export function activityBars(buckets: readonly ActivityBucket[]): { start: number; commits: number; height: number; empty: boolean }[] {
  const top = Math.max(1, ...buckets.map((b) => b.commits));
  return buckets.map((b) => ({ start: b.start, commits: b.commits, height: Math.max(3, (b.commits / top) * 100), empty: b.commits === 0 }));
}

export function contributorBars(list: readonly Contributor[]): { c: Contributor; width: number }[] {
  const top = Math.max(1, ...list.map((c) => c.commits));
  return list.map((c) => ({ c, width: (c.commits / top) * 100 }));
}

/** First letter of the first word and, with several words, of the last; "?" for no name. */
export function initials(name: string): string {
  const words = name.trim().split(/\s+/u).filter(Boolean);
  if (words.length === 0) return '?';
  const first = [...words[0]][0];
  const last = words.length > 1 ? [...words[words.length - 1]][0] : '';
  return (first + last).toUpperCase();
}

export interface RefOption {
  name: string;
  kind: string;
}

const RANK: Record<string, number> = { local_branch: 0, head: 0, remote_branch: 1, tag: 2 };

/** Pickers' order: local branches, remote branches, tags; the current branch first within its group. */
export function orderRefs(refs: readonly RefOption[], current: string): RefOption[] {
  return [...refs].sort((a, b) => {
    const ra = RANK[a.kind] ?? 3;
    const rb = RANK[b.kind] ?? 3;
    if (ra !== rb) return ra - rb;
    if ((a.name === current) !== (b.name === current)) return a.name === current ? -1 : 1;
    return a.name.localeCompare(b.name);
  });
}

/** The first pair a compare opens on: the head's fork base when it is a known ref, the head never the base. */
export function startPair(defaultBase: string, defaultHead: string, forkBase: string | null, names: readonly string[]): { base: string; head: string } {
  const base = forkBase && forkBase !== defaultHead && names.includes(forkBase) ? forkBase : defaultBase;
  const head = defaultHead !== base ? defaultHead : names.find((n) => n !== base) ?? defaultHead;
  return { base, head };
}

/** A folder path for the flat file list: whole up to 44 characters, else its tail after "…/". */
export function shortFolder(folder: string): string {
  if (folder.length <= 44) return folder;
  let tail = folder.slice(-44);
  const cut = tail.indexOf('/');
  if (cut >= 0 && cut < 13) tail = tail.slice(cut + 1);
  return `…/${tail}`;
}

// ---- file browser, code search, forge blame ------------------------------------------------------

/** A size for people: nothing when unknown, bytes below 1 KB, then KB and MB with one decimal. */
export function formatSize(size: number | null | undefined): string {
  if (size === null || size === undefined || !Number.isFinite(size)) return '';
  if (size < 1024) return `${size} B`;
  if (size < 1024 * 1024) return `${(size / 1024).toFixed(1)} KB`;
  return `${(size / (1024 * 1024)).toFixed(1)} MB`;
}

/** The folder a file lives in: the path before its last "/", the root ("") without one. */
export function folderOf(file: string): string {
  const at = file.lastIndexOf('/');
  return at < 0 ? '' : file.slice(0, at);
}

/** Breadcrumb links of a folder path: each component with the folder it leads to. */
export function crumbs(folder: string): { name: string; path: string }[] {
  const parts = folder.split('/').filter(Boolean);
  return parts.map((name, i) => ({ name, path: parts.slice(0, i + 1).join('/') }));
}

/** A blob's text as numbered lines: one trailing line feed is not a line of its own. */
export function blobLines(text: string): string[] {
  return (text.endsWith('\n') ? text.slice(0, -1) : text).split('\n');
}

export interface MatchGroup<M extends { path: string }> {
  path: string;
  matches: M[];
}

/** Matches by file, files in the order first seen. */
export function groupByPath<M extends { path: string }>(matches: readonly M[]): MatchGroup<M>[] {
  const groups = new Map<string, M[]>();
  for (const m of matches) {
    const g = groups.get(m.path);
    if (g) g.push(m);
    else groups.set(m.path, [m]);
  }
  return [...groups].map(([path, list]) => ({ path, matches: list }));
}

/** A line cut into plain and marked pieces: every case-insensitive occurrence, left to right, never overlapping. */
export function markQuery(text: string, query: string): { text: string; hit: boolean }[] {
  if (!query) return [{ text, hit: false }];
  // a case-insensitive expression of the literal query: case folding keeps the text's own positions
  const re = new RegExp(query.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), 'giu');
  const out: { text: string; hit: boolean }[] = [];
  let from = 0;
  for (const m of text.matchAll(re)) {
    const at = m.index ?? 0;
    if (at > from) out.push({ text: text.slice(from, at), hit: false });
    out.push({ text: m[0], hit: true });
    from = at + m[0].length;
  }
  if (from < text.length || out.length === 0) out.push({ text: text.slice(from), hit: false });
  return out;
}

/** The service's blame as our blame lines; a date that does not parse counts as no time. */
export function fromForgeBlame(fb: ForgeBlame): BlameLine[] {
  return fb.lines.map((l) => {
    const ms = Date.parse(l.date);
    return { oid: l.sha, lineNo: l.line_no, author: l.author, authorTime: Number.isFinite(ms) ? Math.floor(ms / 1000) : 0, summary: l.summary, content: l.content };
  });
}

// ---- compare view ---------------------------------------------------------------------------------

export type TreeNode = { kind: 'folder'; name: string; path: string; children: TreeNode[] } | { kind: 'file'; name: string; path: string };

// One collator for every comparison: localeCompare with options builds one per call, which made sorting a
// 5,000-file comparison take a tenth of a second.
const collator = new Intl.Collator(undefined, { sensitivity: 'base' });
const byName = (a: { name: string }, b: { name: string }) => collator.compare(a.name, b.name);

/** Changed paths as nested folders (folders first, then files, each by name); a folder holding only one folder is merged with it. */
export function fileTree(paths: readonly string[]): TreeNode[] {
  interface Draft { folders: Map<string, Draft>; files: { name: string; path: string }[] }
  const root: Draft = { folders: new Map(), files: [] };
  // git lists a folder's files together: a path in the same folder as the one before (the same text up
  // to its last slash) goes into that folder without walking the tree again
  let lastDir: string | null = null;
  let lastAt = root;
  for (const path of paths) {
    const slash = path.lastIndexOf('/');
    if (lastDir !== null && slash === lastDir.length && slash < path.length - 1 && path.startsWith(lastDir)) {
      lastAt.files.push({ name: path.slice(slash + 1), path });
      continue;
    }
    const parts = path.split('/').filter(Boolean);
    if (parts.length === 0) continue;
    let at = root;
    for (const part of parts.slice(0, -1)) {
      let next = at.folders.get(part);
      if (!next) at.folders.set(part, (next = { folders: new Map(), files: [] }));
      at = next;
    }
    at.files.push({ name: parts[parts.length - 1], path });
    // only a path whose name follows its last slash: "a/b/" names its folder "b" as the file
    if (slash >= 0 && slash < path.length - 1) {
      lastDir = path.slice(0, slash);
      lastAt = at;
    } else lastDir = null;
  }
  const build = (d: Draft, prefix: string): TreeNode[] => {
    const folders = [...d.folders].map(([name, child]) => {
      let label = name;
      let path = prefix ? `${prefix}/${name}` : name;
      let inner = child;
      // one folder inside and nothing else: show the two as one node
      while (inner.files.length === 0 && inner.folders.size === 1) {
        const [[onlyName, only]] = [...inner.folders];
        label = `${label}/${onlyName}`;
        path = `${path}/${onlyName}`;
        inner = only;
      }
      return { kind: 'folder' as const, name: label, path, children: build(inner, path) };
    });
    const files = d.files.map((f) => ({ kind: 'file' as const, name: f.name, path: f.path }));
    return [...folders.sort(byName), ...files.sort(byName)];
  };
  return build(root, '');
}

/** The files of a tree in depth-first order: the flat list's order. */
export function treeFiles(nodes: readonly TreeNode[]): string[] {
  const out: string[] = [];
  const walk = (list: readonly TreeNode[]) => {
    for (const n of list) {
      if (n.kind === 'file') out.push(n.path);
      else walk(n.children);
    }
  };
  walk(nodes);
  return out;
}

/**
 * Each item's place in a list by its key, found by a search that starts after the last one found (a list
 * draws its rows in about the list's own order, so most searches take a step or two) and remembered: no
 * index of every key is made before the first rows show. Keys are unique in the list.
 */
export function keyFinder<T>(items: ArrayLike<T>, keyOf: (item: T) => string): { get(key: string): number | undefined } {
  const found = new Map<string, number>();
  let next = 0;
  return {
    get(key) {
      const known = found.get(key);
      if (known !== undefined) return known < 0 ? undefined : known;
      const n = items.length;
      let at = -1;
      for (let k = 0; k < n; k++) {
        const i = (next + k) % n;
        if (keyOf(items[i]) === key) {
          at = i;
          break;
        }
      }
      found.set(key, at);
      if (at >= 0) next = at + 1;
      return at < 0 ? undefined : at;
    },
  };
}

/** Each path's place in a comparison's files (git lists a path once in a comparison). */
export const pathFinder = (files: ArrayLike<{ path: string }>) => keyFinder(files, (f) => f.path);

/** What a changed file's badge says: binary wins; added, deleted and renamed as they are; anything else modified. */
export function entryStatus(f: { status: string; binary: boolean }): 'binary' | 'added' | 'deleted' | 'renamed' | 'modified' {
  if (f.binary) return 'binary';
  return f.status === 'added' || f.status === 'deleted' || f.status === 'renamed' ? f.status : 'modified';
}

/** The host a hosting repository's address names, without scheme or path. */
export function forgeHost(baseUrl: string | null | undefined): string {
  return (baseUrl ?? '').replace(/^https?:\/\//i, '').split('/')[0];
}


/** A row of the compare view's file list: a file (depth null in the flat list) or a folder of the tree. */
export type FileRow =
  | { kind: 'file'; path: string; depth: number | null }
  | { kind: 'folder'; path: string; name: string; depth: number; closed: boolean };

/** The tree's rows as drawn: folders and files depth first, nothing under a folded folder. */
export function treeRows(nodes: readonly TreeNode[], folded: ReadonlySet<string>): FileRow[] {
  const out: FileRow[] = [];
  const walk = (list: readonly TreeNode[], depth: number) => {
    for (const n of list) {
      if (n.kind === 'file') {
        out.push({ kind: 'file', path: n.path, depth });
        continue;
      }
      const closed = folded.has(n.path);
      out.push({ kind: 'folder', path: n.path, name: n.name, depth, closed });
      if (!closed) walk(n.children, depth + 1);
    }
  };
  walk(nodes, 0);
  return out;
}

export type RowKeyAction = { move: number } | { toggle: number } | null;

/**
 * What a key does in the file list at row `at` (-1 when none has focus): move to another row (`page` rows
 * for Page Up/Down), or in the tree open or close a folder; Left from inside a folder goes to the folder.
 */
export function rowKey(rows: readonly FileRow[], at: number, key: string, page: number): RowKeyAction {
  const n = rows.length;
  if (n === 0) return null;
  const clamp = (i: number) => Math.max(0, Math.min(n - 1, i));
  const step = Math.max(1, page);
  switch (key) {
    case 'ArrowDown': return { move: at < 0 ? 0 : clamp(at + 1) };
    case 'ArrowUp': return { move: at < 0 ? 0 : clamp(at - 1) };
    case 'Home': return { move: 0 };
    case 'End': return { move: n - 1 };
    case 'PageDown': return { move: clamp(at + step) };
    case 'PageUp': return { move: clamp(at - step) };
  }
  const row = rows[at];
  if (!row || row.depth === null) return null;
  if (key === 'ArrowRight' && row.kind === 'folder') return row.closed ? { toggle: at } : { move: clamp(at + 1) };
  if (key !== 'ArrowLeft') return null;
  if (row.kind === 'folder' && !row.closed) return { toggle: at };
  for (let i = at - 1; i >= 0; i--) {
    const d = rows[i].depth;
    if (d !== null && d < row.depth) return { move: i };
  }
  return null;
}
