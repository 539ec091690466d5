// Drawing rules of the commit graph: colours, geometry, which rows and edges are visible, which
// branch owns a lane cell and where runs end. The lane layout itself comes from the back end.
import type { Commit, FoldableSegment, Layout, LayoutEdge, Oid, RepoRef } from '../../api/records';
import type { GraphDensity } from '../../settings/settings';

export const LANE_PALETTE = [
  '#3b6fd6', '#0ea371', '#d9930d', '#7c56e0', '#d94a4a', '#0e93b8',
  '#d3488a', '#6a9d1f', '#df7a1b', '#5560d1', '#0f9e90', '#9b45c4',
] as const;

export const laneColor = (lane: number) => LANE_PALETTE[((lane % 12) + 12) % 12];

/** FNV-1a over UTF-16 code units; entry 0 of the palette is kept for lane 0. */
export function nameColor(text: string): string {
  let h = 2166136261;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 16777619) >>> 0;
  }
  return LANE_PALETTE[1 + ((h >>> 0) % 11)];
}

export const shortRefName = (name: string) => name.replace(/^refs\/(heads|tags|remotes)\//, '');

export interface DensityMetrics {
  rowHeight: number;
  nodeRadius: number;
  foldRadius: number;
  chipHeight: number;
  chipFont: number;
  flatChips: boolean;
  textSize: number;
}

export const DENSITY: Record<GraphDensity, DensityMetrics> = {
  comfortable: { rowHeight: 26, nodeRadius: 4, foldRadius: 6.5, chipHeight: 20, chipFont: 12, flatChips: false, textSize: 14 },
  compact: { rowHeight: 20, nodeRadius: 3.5, foldRadius: 6, chipHeight: 16, chipFont: 10.5, flatChips: false, textSize: 13 },
  dense: { rowHeight: 18, nodeRadius: 3, foldRadius: 5.5, chipHeight: 15, chipFont: 10.5, flatChips: true, textSize: 12.5 },
};

export const LANE_PITCH = 13;
export const PAD = 6;
export const laneX = (lane: number) => PAD + LANE_PITCH * lane + LANE_PITCH / 2;
export const rowY = (row: number, rowHeight: number) => row * rowHeight + rowHeight / 2;
export const drawingWidth = (laneCount: number) => 2 * PAD + LANE_PITCH * laneCount;

// ---- columns ----------------------------------------------------------------------------------

export const laneAreaWidth = (laneCount: number, lanes: number) => Math.min(drawingWidth(laneCount), lanes);

/** The columns beside the commit's summary, in their order. */
export const DATA_COLUMNS = ['sha', 'author', 'date'] as const;
export type DataColumn = (typeof DATA_COLUMNS)[number];

/** The summary's least width before the other columns give way to it. */
export const SUMMARY_MIN = 200;

/**
 * The data columns shown in a grid this wide (0: not measured yet, all shown): while the summary would
 * be narrower than SUMMARY_MIN, the date gives way, then the author, then the SHA.
 */
export function shownColumns(width: number, widths: Record<DataColumn, number>, gap: number): DataColumn[] {
  const shown: DataColumn[] = [...DATA_COLUMNS];
  if (width <= 0) return shown;
  for (const giving of ['date', 'author', 'sha'] as const) {
    const summary = shown.reduce((w, c) => w - widths[c] - gap, width);
    if (summary >= SUMMARY_MIN) break;
    shown.splice(shown.indexOf(giving), 1);
  }
  return shown;
}

/** The grid tracks of the summary and the shown columns (the header's and every row's). */
export const columnTemplate = (shown: readonly DataColumn[], widths: Record<DataColumn, number>) =>
  ['minmax(0, 1fr)', ...shown.map((c) => `minmax(0, ${widths[c]}px)`)].join(' ');

// ---- virtualisation ---------------------------------------------------------------------------

export const OVERSCAN = 8;

export function visibleRange(top: number, height: number, n: number, rowHeight: number, margin = OVERSCAN): [number, number] {
  if (height <= 0) return [0, n];
  return [Math.max(0, Math.floor(top / rowHeight) - margin), Math.min(n, Math.ceil((top + height) / rowHeight) + margin)];
}

export const BUCKET = 64;

export interface PlacedEdge {
  edge: LayoutEdge;
  index: number;
  lo: number;
  hi: number;
  childRow: number;
  parentRow: number;
}

/** Edges with both ends drawn, indexed by 64-row buckets. */
export function edgeBuckets(edges: LayoutEdge[], rowOf: Lookup<number>): { placed: PlacedEdge[]; buckets: Map<number, number[]> } {
  const placed: PlacedEdge[] = [];
  const buckets = new Map<number, number[]>();
  for (const edge of edges) {
    const childRow = rowOf.get(edge.from);
    const parentRow = rowOf.get(edge.to);
    if (childRow === undefined || parentRow === undefined) continue;
    const lo = Math.min(childRow, parentRow);
    const hi = Math.max(childRow, parentRow);
    const index = placed.length;
    placed.push({ edge, index, lo, hi, childRow, parentRow });
    for (let b = Math.floor(lo / BUCKET); b <= Math.floor(hi / BUCKET); b++) {
      let list = buckets.get(b);
      if (!list) buckets.set(b, (list = []));
      list.push(index);
    }
  }
  return { placed, buckets };
}

/** Edges meeting rows [from, to), each once, in layout order. */
export function visibleEdges(index: ReturnType<typeof edgeBuckets>, from: number, to: number): PlacedEdge[] {
  if (to <= from) return [];
  const seen = new Set<number>();
  for (let b = Math.floor(from / BUCKET); b <= Math.floor((to - 1) / BUCKET); b++) {
    for (const i of index.buckets.get(b) ?? []) {
      const p = index.placed[i];
      if (p.hi >= from && p.lo < to) seen.add(i);
    }
  }
  return [...seen].sort((a, b) => a - b).map((i) => index.placed[i]);
}

/** What an edge's outline is drawn into: a canvas context, or the SVG path text below. */
export interface PathSink {
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  bezierCurveTo(c1x: number, c1y: number, c2x: number, c2y: number, x: number, y: number): void;
}

/** An edge's outline: straight within a lane, else a vertical drop and a curve into the parent's lane. */
export function traceEdge(sink: PathSink, fromLane: number, childRow: number, toLane: number, parentRow: number, rowHeight: number) {
  const x1 = laneX(fromLane);
  const y1 = rowY(childRow, rowHeight);
  const x2 = laneX(toLane);
  const y2 = rowY(parentRow, rowHeight);
  sink.moveTo(x1, y1);
  if (fromLane === toLane) return sink.lineTo(x2, y2);
  const bend = Math.min(Math.abs(y2 - y1), Math.max(rowHeight, Math.abs(x2 - x1)));
  const yb = y2 - bend;
  const ym = (yb + y2) / 2;
  sink.lineTo(x1, yb);
  sink.bezierCurveTo(x1, ym, x2, ym, x2, y2);
}

export function edgePath(fromLane: number, childRow: number, toLane: number, parentRow: number, rowHeight: number): string {
  let d = '';
  traceEdge(
    {
      moveTo: (x, y) => void (d += `M${x} ${y}`),
      lineTo: (x, y) => void (d += `L${x} ${y}`),
      bezierCurveTo: (a, b, c, e, x, y) => void (d += `C${a} ${b} ${c} ${e} ${x} ${y}`),
    },
    fromLane, childRow, toLane, parentRow, rowHeight,
  );
  return d;
}

// ---- refs, ownership, markers -----------------------------------------------------------------

const KIND_ORDER: Record<string, number> = { local_branch: 0, remote_branch: 1, tag: 2 };

/** Refs by target, head refs left out, sorted by kind with input order kept within a kind. */
export function refsByTarget(refs: RepoRef[]): Map<Oid, RepoRef[]> {
  const m = new Map<Oid, RepoRef[]>();
  for (const r of refs) {
    // HEAD and symbolic refs such as origin/HEAD only repeat what another chip already shows
    if (r.kind === 'head' || r.symbolicTarget) continue;
    let list = m.get(r.target);
    if (!list) m.set(r.target, (list = []));
    list.push(r);
  }
  for (const list of m.values()) list.sort((a, b) => (KIND_ORDER[a.kind] ?? 3) - (KIND_ORDER[b.kind] ?? 3));
  return m;
}

/** A read-only lookup by commit id: a Map, or the row index below. */
export interface Lookup<V> {
  get(oid: Oid): V | undefined;
  has(oid: Oid): boolean;
}

export interface GraphIndex {
  rowOf: Lookup<number>;
  laneOf: Lookup<number>;
  firstParent: Lookup<Oid | undefined>;
}

/** A lane cell as one number (rows stay below 2^21, lanes below 2^31 / 2^21). */
export const cellKey = (lane: number, row: number) => lane * 2097152 + row;

/**
 * One map from commit id to row, and arrays by row: every lookup the graph needs without a map per
 * question, which is what dominates the first paint of a 100,000-commit history.
 */
export function rowIndex(layout: Layout, commits: readonly Commit[]) {
  const rows = new Map<Oid, number>();
  const lanes: number[] = new Array(layout.commits.length);
  for (const c of layout.commits) {
    rows.set(c.oid, c.row);
    lanes[c.row] = c.lane;
  }
  const byRow: Commit[] = new Array(layout.commits.length);
  const outside = new Map<Oid, Commit>();
  // The back end lists commits in layout order: then the row is read off the layout without hashing the id.
  for (let i = 0; i < commits.length; i++) {
    const c = commits[i];
    const at = layout.commits[i];
    const r = at !== undefined && at.oid === c.oid ? at.row : rows.get(c.oid);
    if (r === undefined) outside.set(c.oid, c);
    else byRow[r] = c;
  }
  // The walks down a lane ask for one commit's row, lane and first parent in turn: the last answer is
  // kept, so each step hashes one id instead of four.
  let lastOid: Oid | undefined;
  let lastRow: number | undefined;
  const rowAt = (oid: Oid) => {
    if (oid !== lastOid) {
      lastOid = oid;
      lastRow = rows.get(oid);
    }
    return lastRow;
  };
  const rowOf: Lookup<number> = { get: rowAt, has: (o) => rowAt(o) !== undefined };
  const commitOf = (oid: Oid): Commit | undefined => {
    const r = rowAt(oid);
    return r === undefined ? outside.get(oid) : byRow[r];
  };
  const laneOf: Lookup<number> = { get: (o) => { const r = rowAt(o); return r === undefined ? undefined : lanes[r]; }, has: rowOf.has };
  const firstParent: Lookup<Oid | undefined> = {
    get: (o) => { const p = commitOf(o)?.parents[0]; return p !== undefined && rowAt(p) !== undefined ? p : undefined; },
    has: (o) => commitOf(o) !== undefined,
  };
  const parentsOf: Lookup<Oid[]> = { get: (o) => commitOf(o)?.parents, has: (o) => commitOf(o) !== undefined };
  return { rowOf, laneOf, firstParent, parentsOf, byRow, commitOf };
}

function isBranch(r: RepoRef) {
  return r.kind === 'local_branch' || r.kind === 'remote_branch';
}

/** Which branch owns each lane cell, and each name's colour (its tip's lane). */
export function laneOwnership(refs: RepoRef[], foldable: FoldableSegment[], g: GraphIndex) {
  const owner = new Map<number, string>();
  const colorOf = new Map<string, string>();
  const walk = (name: string, tip: Oid) => {
    const lane = g.laneOf.get(tip);
    if (lane === undefined) return;
    if (!colorOf.has(name)) colorOf.set(name, laneColor(lane));
    let at: Oid | undefined = tip;
    while (at !== undefined && g.laneOf.get(at) === lane) {
      const key = cellKey(lane, g.rowOf.get(at)!);
      if (owner.has(key)) break;
      owner.set(key, name);
      at = g.firstParent.get(at);
    }
  };
  for (const r of refs) if (isBranch(r)) walk(shortRefName(r.name), r.target);
  for (const s of foldable) if (s.commits.length) walk(s.label, s.commits[0]);
  return { owner, colorOf };
}

export interface BranchInfo {
  kind: 'local' | 'remote' | 'merged';
  tip: Oid;
  isRef: boolean;
}

export function branchInfo(refs: RepoRef[], foldable: FoldableSegment[]): Map<string, BranchInfo> {
  const m = new Map<string, BranchInfo>();
  for (const r of refs) {
    if (!isBranch(r)) continue;
    const name = shortRefName(r.name);
    if (!m.has(name)) m.set(name, { kind: r.kind === 'local_branch' ? 'local' : 'remote', tip: r.target, isRef: true });
  }
  for (const s of foldable) {
    if (!m.has(s.label) && s.commits.length) m.set(s.label, { kind: 'merged', tip: s.commits[0], isRef: false });
  }
  return m;
}

export interface RunEnd {
  lane: number;
  row: number;
  name: string;
  fromBranch: boolean;
}

/** Dots where a branch's or folded run's lane ends, one per cell; a branch beats a run. */
export function runEndMarkers(refs: RepoRef[], layout: Layout, g: GraphIndex, parentsOf: Lookup<Oid[]>): RunEnd[] {
  const cells = new Map<number, RunEnd>();
  // the commits that get a marker, found first, then their edges in one pass (no map of every edge)
  const places: Array<[oid: Oid, name: string, fromBranch: boolean]> = [];
  for (const s of layout.foldable) if (s.commits.length) places.push([s.commits[s.commits.length - 1], s.label, false]);
  for (const r of refs) {
    if (!isBranch(r)) continue;
    const lane = g.laneOf.get(r.target);
    if (lane === undefined) continue;
    let at = r.target;
    for (;;) {
      const p = g.firstParent.get(at);
      if (p === undefined || g.laneOf.get(p) !== lane) break;
      at = p;
    }
    places.push([at, shortRefName(r.name), true]);
  }
  const wanted = new Set(places.map(([oid]) => oid));
  const edgesOf = new Map<Oid, LayoutEdge[]>();
  for (const e of layout.edges) {
    if (!wanted.has(e.from)) continue;
    let list = edgesOf.get(e.from);
    if (!list) edgesOf.set(e.from, (list = []));
    list.push(e);
  }
  const place = (oid: Oid, name: string, fromBranch: boolean) => {
    const parents = parentsOf.get(oid);
    const lane = g.laneOf.get(oid);
    const own = g.rowOf.get(oid);
    if (!parents || parents.length === 0 || lane === undefined || own === undefined) return;
    let row = own;
    for (const e of edgesOf.get(oid) ?? []) {
      if (e.toLane === lane && g.rowOf.has(e.to)) {
        row = g.rowOf.get(e.to)!;
        break;
      }
    }
    const key = cellKey(lane, row);
    const prev = cells.get(key);
    if (prev && !(fromBranch && !prev.fromBranch)) return;
    cells.set(key, { lane, row, name, fromBranch });
  };
  for (const [oid, name, fromBranch] of places) place(oid, name, fromBranch);
  return [...cells.values()];
}
