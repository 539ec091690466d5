// The graph's whole-history structures (id → row, edge buckets, lane ownership, run-end markers),
// built from the top down in row bands: the first screen needs only its own rows and the walks that
// cross them, and the rest is built in slices after the first paint. Whatever reads rows below the
// built band builds up to there first, so every answer equals the whole computation in rules.ts.
//
// Bands rely on the back end's topological order: rows are listed in order, commits in the same order,
// edges by child row with each parent below its child. A layout that breaks this is built whole.
import type { Commit, FoldableSegment, Layout, Oid, RepoRef } from '../../api/records';
import {
  BUCKET, cellKey, edgeBuckets, laneColor, laneOwnership, rowIndex, runEndMarkers, shortRefName, visibleEdges,
  type PlacedEdge, type RunEnd,
} from './rules';

/** Rows built per step of the background build (a few milliseconds each on 100,000 commits). */
export const BAND = 2048;

interface LaneWalk {
  name: string;
  tip: Oid;
  order: number;
  lane: number;
  /** The commit reached (its row in atRow, or -1 while its row is not read yet); null before the tip. */
  at: Oid | null;
  atRow: number;
  done: boolean;
}

interface Marker extends RunEnd {
  order: number;
}

interface Whole {
  g: ReturnType<typeof rowIndex>;
  edges: ReturnType<typeof edgeBuckets>;
  owner: Map<number, string>;
  colorOf: Map<string, string>;
  markers: RunEnd[];
}

const isBranch = (r: RepoRef) => r.kind === 'local_branch' || r.kind === 'remote_branch';

export class GraphModel {
  readonly n: number;
  private readonly layout: Layout;
  private readonly commits: readonly Commit[];
  private readonly refs: RepoRef[];
  private readonly foldable: FoldableSegment[];
  private whole: Whole | null = null;

  // id → row for layout.commits[0, scanned) and lanes by row for the same rows; the commit on each of
  // those rows is commits[row] (the scan checks that the lists agree)
  private readonly rows = new Map<Oid, number>();
  private scanned = 0;
  private readonly lanes: Int32Array;
  private outside: Map<Oid, Commit> | null = null;

  // edges: layout.edges[0, edgeAt) placed; all edges of rows below edgeRows are placed. A placed edge is
  // its entry in three arrays of numbers (its layout edge, child row, parent row), not an object each,
  // made once at their final size: nothing for the garbage collector to walk or copy while the history
  // is built and scrolled.
  private readonly placedEdge: Int32Array;
  private readonly placedChild: Int32Array;
  private readonly placedParent: Int32Array;
  private placedCount = 0;
  private readonly buckets = new Map<number, number[]>();
  // the first placed edge of each child row, plus one (0: none); zero-filled as made, as filling an
  // array of 100,000 with -1 takes milliseconds before the first rows can draw
  private readonly placedFirst: Int32Array;
  private edgeAt = 0;
  private edgeRows = 0;
  private lastChild = 0;

  // walks down the lanes, advanced band by band in the whole computation's order
  // a claimed cell is always the claiming commit's own (lane, row): its owner walk by row, plus one
  // (0: unclaimed)
  private readonly ownerAt: Int32Array;
  private readonly ownerWalks: LaneWalk[] = [];
  private readonly endWalks: LaneWalk[] = [];
  private pendingRuns: Array<{ oid: Oid; name: string; order: number }> = [];
  private readonly cells = new Map<number, Marker>();
  private colors: Map<string, string> | null = null;

  /** Rows [0, built) answer as the whole computation does. */
  private built = 0;

  constructor(layout: Layout, commits: readonly Commit[], refs: RepoRef[]) {
    this.layout = layout;
    this.commits = commits;
    this.refs = refs;
    this.foldable = layout.foldable;
    this.n = layout.commits.length;
    // one allocation for the six arrays: each buffer of its own costs the first screen a millisecond
    const e = layout.edges.length;
    const all = new Int32Array(3 * this.n + 3 * e);
    this.lanes = all.subarray(0, this.n);
    this.placedFirst = all.subarray(this.n, 2 * this.n);
    this.ownerAt = all.subarray(2 * this.n, 3 * this.n);
    this.placedEdge = all.subarray(3 * this.n, 3 * this.n + e);
    this.placedChild = all.subarray(3 * this.n + e, 3 * this.n + 2 * e);
    this.placedParent = all.subarray(3 * this.n + 2 * e);
    const walk = (name: string, tip: Oid, order: number): LaneWalk => ({ name, tip, order, lane: -1, at: null, atRow: -1, done: false });
    // ownership claims in this order: branches, then the folded runs
    for (const r of refs) if (isBranch(r)) this.ownerWalks.push(walk(shortRefName(r.name), r.target, this.ownerWalks.length));
    for (const s of layout.foldable) if (s.commits.length) this.ownerWalks.push(walk(s.label, s.commits[0], this.ownerWalks.length));
    // run ends: the folded runs' last commits first, then where each branch's lane ends (a branch beats a run)
    let order = 0;
    for (const s of layout.foldable) if (s.commits.length) this.pendingRuns.push({ oid: s.commits[s.commits.length - 1], name: s.label, order: order++ });
    for (const r of refs) if (isBranch(r)) this.endWalks.push(walk(shortRefName(r.name), r.target, order++));
  }

  /** Whether every structure covers the whole history. */
  get complete() {
    return this.whole !== null || this.built >= this.n;
  }

  /** Rows [0, builtRows) are built: reading them builds nothing. */
  get builtRows() {
    return this.whole ? this.n : this.built;
  }

  /** Builds what rows [0, limit) need. */
  ensure(limit: number) {
    limit = Math.min(limit, this.n);
    if (this.whole || limit <= this.built) return;
    this.scanTo(limit);
    if (!this.whole) this.placeEdges(limit);
    if (!this.whole) for (const w of this.ownerWalks) this.claim(w, limit);
    if (!this.whole) for (const w of this.endWalks) this.walkToEnd(w, limit);
    if (!this.whole) this.placeRuns(limit);
    if (!this.whole) this.built = limit;
  }

  /** One slice of the background build: bands until the deadline (performance.now()); true when done. */
  advance(deadline: number): boolean {
    while (!this.complete) {
      this.ensure(this.built + BAND);
      if (performance.now() >= deadline) break;
    }
    return this.complete;
  }

  /**
   * Builds bands toward rows [0, limit) until the deadline (performance.now()); true once they are built.
   * A jump far below the built rows is reached across several calls instead of in one long task.
   */
  reach(limit: number, deadline: number): boolean {
    limit = Math.min(limit, this.n);
    while (this.builtRows < limit) {
      this.ensure(Math.min(limit, this.built + BAND));
      if (this.builtRows < limit && performance.now() >= deadline) return false;
    }
    return true;
  }

  finish() {
    this.ensure(this.n);
  }

  // ---- lookups --------------------------------------------------------------------------------

  /** The whole computation once a layout the bands cannot follow made it (read after any build step). */
  private wholeNow(): Whole | null {
    return this.whole;
  }

  /** The row of a commit; reads further down the layout when it is not known yet. */
  rowOf(oid: Oid): number | undefined {
    if (this.whole) return this.whole.g.rowOf.get(oid);
    const r = this.rows.get(oid);
    if (r !== undefined || this.scanned >= this.n) return r;
    const at = this.layout.commits;
    let found: number | undefined;
    for (let i = this.scanned; i < this.n; i++) {
      if (at[i].oid === oid) {
        found = i;
        break;
      }
    }
    this.scanTo(found === undefined ? this.n : found + 1);
    const w = this.wholeNow();
    return w ? w.g.rowOf.get(oid) : found;
  }

  laneOf(oid: Oid): number | undefined {
    const r = this.rowOf(oid);
    const w = this.wholeNow();
    if (w) return w.g.laneOf.get(oid);
    return r === undefined ? undefined : this.lanes[r];
  }

  /** The commit on a row. */
  commitAt(row: number): Commit | undefined {
    if (!this.whole && row >= this.scanned) this.scanTo(Math.min(this.n, row + 1));
    const w = this.wholeNow();
    return w ? w.g.byRow[row] : row >= 0 && row < this.scanned ? this.commits[row] : undefined;
  }

  commitOf(oid: Oid): Commit | undefined {
    const r = this.rowOf(oid);
    const w = this.wholeNow();
    if (w) return w.g.commitOf(oid);
    return r !== undefined ? this.commits[r] : this.outside?.get(oid);
  }

  /** Edges meeting rows [from, to), each once, in layout order. */
  edges(from: number, to: number): PlacedEdge[] {
    this.ensure(to);
    if (this.whole) return visibleEdges(this.whole.edges, from, to);
    if (to <= from) return [];
    const seen = new Set<number>();
    for (let b = Math.floor(from / BUCKET); b <= Math.floor((to - 1) / BUCKET); b++) {
      for (const i of this.buckets.get(b) ?? []) if (this.placedParent[i] >= from && this.placedChild[i] < to) seen.add(i);
    }
    const edges = this.layout.edges;
    return [...seen].sort((a, b) => a - b).map((index) => {
      const childRow = this.placedChild[index];
      const parentRow = this.placedParent[index];
      return { edge: edges[this.placedEdge[index]], index, lo: childRow, hi: parentRow, childRow, parentRow };
    });
  }

  /** The branch or run owning a lane cell. */
  ownerOf(lane: number, row: number): string | undefined {
    this.ensure(row + 1);
    if (this.whole) return this.whole.owner.get(cellKey(lane, row));
    const at = row >= 0 && row < this.n && this.lanes[row] === lane ? this.ownerAt[row] - 1 : -1;
    return at >= 0 ? this.ownerWalks[at].name : undefined;
  }

  /** Run-end markers on rows [from, to). */
  markers(from: number, to: number): RunEnd[] {
    this.ensure(to);
    const out: RunEnd[] = [];
    if (this.whole) {
      for (const m of this.whole.markers) if (m.row >= from && m.row < to) out.push(m);
    } else {
      for (const m of this.cells.values()) if (m.row >= from && m.row < to) out.push({ lane: m.lane, row: m.row, name: m.name, fromBranch: m.fromBranch });
    }
    return out;
  }

  /** A branch's or run's colour: its tip's lane. */
  colorOf(name: string): string | undefined {
    if (this.whole) return this.whole.colorOf.get(name);
    if (!this.colors) {
      const colors = new Map<string, string>();
      for (const w of this.ownerWalks) {
        if (colors.has(w.name)) continue;
        const lane = this.laneOf(w.tip);
        if (lane !== undefined) colors.set(w.name, laneColor(lane));
      }
      const w = this.wholeNow();
      if (w) return w.colorOf.get(name);
      this.colors = colors;
    }
    return this.colors.get(name);
  }

  // ---- building -------------------------------------------------------------------------------

  /** The whole computation, for a layout the bands cannot follow. */
  private buildWhole() {
    const g = rowIndex(this.layout, this.commits);
    const { owner, colorOf } = laneOwnership(this.refs, this.foldable, g);
    this.whole = { g, edges: edgeBuckets(this.layout.edges, g.rowOf), owner, colorOf, markers: runEndMarkers(this.refs, this.layout, g, g.parentsOf) };
  }

  private scanTo(limit: number) {
    const at = this.layout.commits;
    const commits = this.commits;
    for (let i = this.scanned; i < limit; i++) {
      const lc = at[i];
      const c = commits[i];
      if (lc.row !== i || c === undefined || c.oid !== lc.oid) return this.buildWhole();
      this.rows.set(lc.oid, i);
      this.lanes[i] = lc.lane;
    }
    if (limit > this.scanned) this.scanned = limit;
    if (this.scanned >= this.n && !this.outside) {
      // commits the layout leaves out (listed after its rows)
      this.outside = new Map();
      for (let i = this.n; i < commits.length; i++) this.outside.set(commits[i].oid, commits[i]);
    }
  }

  private placeEdges(limit: number) {
    const edges = this.layout.edges;
    while (this.edgeRows < limit && this.edgeAt < edges.length) {
      const edge = edges[this.edgeAt];
      const childRow = this.rowOf(edge.from);
      if (this.whole) return;
      if (childRow !== undefined) {
        if (childRow < this.lastChild) return this.buildWhole();
        if (childRow >= limit) {
          this.edgeRows = childRow;
          return;
        }
        this.lastChild = childRow;
        const parentRow = this.rowOf(edge.to);
        if (this.whole) return;
        if (parentRow !== undefined) {
          if (parentRow < childRow) return this.buildWhole();
          const index = this.placedCount++;
          this.placedEdge[index] = this.edgeAt;
          this.placedChild[index] = childRow;
          this.placedParent[index] = parentRow;
          if (this.placedFirst[childRow] === 0) this.placedFirst[childRow] = index + 1;
          for (let b = Math.floor(childRow / BUCKET); b <= Math.floor(parentRow / BUCKET); b++) {
            let list = this.buckets.get(b);
            if (!list) this.buckets.set(b, (list = []));
            list.push(index);
          }
        }
      }
      this.edgeAt++;
    }
    if (this.edgeAt >= edges.length) this.edgeRows = this.n;
  }

  /**
   * Reads where a walk stands against the known rows: false while its commit lies below the scanned
   * rows (it waits for a later band); a commit outside the layout ends it.
   */
  private located(w: LaneWalk): boolean {
    if (w.atRow >= 0) return true;
    const r = this.rows.get(w.at!);
    if (r !== undefined) {
      w.atRow = r;
      return true;
    }
    if (this.scanned >= this.n) w.done = true;
    return false;
  }

  private start(w: LaneWalk, limit: number): boolean {
    if (w.at === null) {
      w.at = w.tip;
      w.atRow = -1;
    }
    if (!this.located(w) || w.atRow >= limit) return false;
    if (w.lane < 0) w.lane = this.lanes[w.atRow];
    return true;
  }

  /** Lane ownership: claims cells down the tip's lane along first parents until a claimed cell. */
  private claim(w: LaneWalk, limit: number) {
    while (!w.done && this.start(w, limit)) {
      const row = w.atRow;
      if (this.lanes[row] !== w.lane) return void (w.done = true);
      if (this.ownerAt[row] > 0) return void (w.done = true);
      this.ownerAt[row] = w.order + 1;
      const p = this.commits[row].parents[0];
      if (p === undefined) return void (w.done = true);
      w.at = p;
      w.atRow = -1;
    }
  }

  /** Where a branch's lane ends: down first parents while they stay in the lane, then a marker. */
  private walkToEnd(w: LaneWalk, limit: number) {
    while (!w.done && this.start(w, limit)) {
      const row = w.atRow;
      const p = this.commits[row].parents[0];
      // the parent's lane decides, wherever it lies (read further down when needed)
      const pr = p === undefined ? undefined : this.rowOf(p);
      if (this.whole) return;
      if (pr === undefined || this.lanes[pr] !== w.lane) {
        w.done = true;
        this.mark(w.at!, row, w.name, true, w.order);
        return;
      }
      w.at = p!;
      w.atRow = pr;
    }
  }

  /** The folded runs' markers, once their last commit's row is built. */
  private placeRuns(limit: number) {
    if (this.pendingRuns.length === 0) return;
    const waiting: typeof this.pendingRuns = [];
    for (const run of this.pendingRuns) {
      const row = this.rows.get(run.oid);
      if (row === undefined ? this.scanned < this.n : row >= limit) waiting.push(run);
      else if (row !== undefined) this.mark(run.oid, row, run.name, false, run.order);
    }
    this.pendingRuns = waiting;
  }

  /** A marker where the lane of the commit on row own ends: at its parent in the same lane, else on itself. */
  private mark(oid: Oid, own: number, name: string, fromBranch: boolean, order: number) {
    const c = own < this.scanned ? this.commits[own] : undefined;
    if (!c || c.oid !== oid || c.parents.length === 0) return;
    const lane = this.lanes[own];
    let row = own;
    const edges = this.layout.edges;
    for (let k = this.placedFirst[own] - 1; k >= 0 && k < this.placedCount && this.placedChild[k] === own; k++) {
      if (edges[this.placedEdge[k]].toLane === lane) {
        row = this.placedParent[k];
        break;
      }
    }
    const key = cellKey(lane, row);
    const prev = this.cells.get(key);
    if (prev && !(fromBranch && !prev.fromBranch) && !(fromBranch === prev.fromBranch && order < prev.order)) return;
    this.cells.set(key, { lane, row, name, fromBranch, order });
  }
}
