import { describe, expect, it } from 'vitest';
import type { Commit, FoldableSegment, Layout, RepoRef } from '../../api/records';
import { BAND, GraphModel } from './model';
import { edgeBuckets, laneOwnership, rowIndex, runEndMarkers, visibleEdges, type RunEnd } from './rules';

const ref = (name: string, kind: RepoRef['kind'], target: string): RepoRef =>
  ({ name, kind, target, symbolicTarget: null, upstream: null, ahead: null, behind: null, upstreamGone: false, merged: false }) as RepoRef;
const commit = (oid: string, parents: string[]): Commit =>
  ({ oid, parents, author: { name: 'a', email: '', time: 0, offsetMinutes: 0 }, summary: oid }) as Commit;

interface Graph {
  layout: Layout;
  commits: Commit[];
  refs: RepoRef[];
}

/**
 * A history in topological order (children first) laid out with a simple lane rule: a commit takes the
 * lane reserved for it by a child's first parent, else a free lane; parents listed but absent stay as
 * dangling edges, as at the end of a cut-off history.
 */
function laidOut(spec: Array<[oid: string, parents: string[]]>, refs: RepoRef[], foldable: FoldableSegment[] = []): Graph {
  const present = new Set(spec.map(([o]) => o));
  const reserved = new Map<string, number>();
  const busy: boolean[] = [];
  const laneOf = new Map<string, number>();
  const free = () => {
    let l = 0;
    while (busy[l]) l++;
    busy[l] = true;
    return l;
  };
  const commits: Commit[] = [];
  const layout: Layout = { commits: [], edges: [], laneCount: 0, foldable };
  spec.forEach(([oid, parents], row) => {
    let lane = reserved.get(oid);
    if (lane === undefined) lane = free();
    reserved.delete(oid);
    busy[lane] = false;
    laneOf.set(oid, lane);
    parents.forEach((p, i) => {
      if (!reserved.has(p) && present.has(p)) {
        const l = i === 0 && !busy[lane!] ? lane! : free();
        busy[l] = true;
        reserved.set(p, l);
      }
    });
    commits.push(commit(oid, parents));
    layout.commits.push({ oid, row, lane });
  });
  spec.forEach(([oid, parents]) => {
    for (const p of parents) layout.edges.push({ from: oid, to: p, fromLane: laneOf.get(oid)!, toLane: laneOf.get(p) ?? reserved.get(p) ?? 0 });
  });
  layout.laneCount = Math.max(...laneOf.values()) + 1;
  return { layout, commits, refs };
}

/** A seeded history of n commits with branches forking and merging back, and some octopus merges. */
function randomGraph(n: number, seed: number): Graph {
  let s = seed;
  const rnd = () => ((s = (Math.imul(s, 1103515245) + 12345) >>> 0) / 2 ** 32);
  const oid = (i: number) => `c${i}`;
  const spec: Array<[string, string[]]> = [];
  for (let i = 0; i < n; i++) {
    const parents: string[] = [];
    if (i + 1 < n) parents.push(oid(i + 1 + Math.floor(rnd() * Math.min(4, n - i - 1))));
    const extra = rnd() < 0.2 ? 1 : rnd() < 0.05 ? 3 : 0;
    for (let k = 0; k < extra && i + 2 < n; k++) {
      const p = oid(i + 2 + Math.floor(rnd() * Math.min(30, n - i - 2)));
      if (!parents.includes(p)) parents.push(p);
    }
    spec.push([oid(i), parents]);
  }
  const refs = [ref('HEAD', 'head', oid(0)), ref('refs/heads/main', 'local_branch', oid(0))];
  for (let k = 0; k < 6; k++) {
    const at = oid(Math.floor(rnd() * n));
    refs.push(ref(`refs/${k % 2 ? 'heads' : 'remotes/origin'}/topic-${k}`, k % 2 ? 'local_branch' : 'remote_branch', at));
  }
  refs.push(ref('refs/tags/v1', 'tag', oid(Math.floor(n / 2))));
  const foldable: FoldableSegment[] = [];
  for (let i = 0; i < n && foldable.length < 4; i++) {
    const merge = spec[i];
    if (merge[1].length > 1 && rnd() < 0.5) {
      const runs = [merge[1][1], ...(merge[1][1] ? [spec[Number(merge[1][1].slice(1))][1][0]].filter(Boolean) : [])];
      foldable.push({ merge: merge[0], count: runs.length, label: `run-${i}`, commits: runs });
    }
  }
  return laidOut(spec, refs, foldable);
}

const byCell = (a: RunEnd, b: RunEnd) => a.row - b.row || a.lane - b.lane;

function whole(graph: Graph) {
  const g = rowIndex(graph.layout, graph.commits);
  return {
    g,
    edges: edgeBuckets(graph.layout.edges, g.rowOf),
    ...laneOwnership(graph.refs, graph.layout.foldable, g),
    markers: runEndMarkers(graph.refs, graph.layout, g, g.parentsOf).sort(byCell),
  };
}

/** Everything the rows [0, cut) show, read from the model right after building only them. */
function shownRows(model: GraphModel, graph: Graph, cut: number) {
  model.ensure(cut);
  const owners: Array<string | undefined> = [];
  for (let row = 0; row < cut; row++) for (let lane = 0; lane < graph.layout.laneCount; lane++) owners.push(model.ownerOf(lane, row));
  return {
    rows: Array.from({ length: cut }, (_, r) => model.commitAt(r)?.oid),
    edges: model.edges(0, cut).map((e) => [e.index, e.childRow, e.parentRow]),
    owners,
    markers: model.markers(0, cut).sort(byCell),
  };
}

function wholeRows(w: ReturnType<typeof whole>, graph: Graph, cut: number) {
  const owners: Array<string | undefined> = [];
  for (let row = 0; row < cut; row++) for (let lane = 0; lane < graph.layout.laneCount; lane++) owners.push(w.owner.get(lane * 2097152 + row));
  return {
    rows: Array.from({ length: cut }, (_, r) => w.g.byRow[r]?.oid),
    edges: visibleEdges(w.edges, 0, cut).map((e) => [e.index, e.childRow, e.parentRow]),
    owners,
    markers: w.markers.filter((m) => m.row < cut),
  };
}

// main: m0 ← m1 ← m2 ← m3 ← m4 ← m5; m0 merges side s1 ← s2 (forked from m4) and is an octopus with t1.
// feature's tip s1 sits above the cut at 2 and its lane runs down across it.
const crafted: Graph = laidOut(
  [
    ['m0', ['m1', 's1', 't1']],
    ['s1', ['s2']],
    ['m1', ['m2']],
    ['t1', ['m3']],
    ['s2', ['m4']],
    ['m2', ['m3']],
    ['m3', ['m4']],
    ['m4', ['m5']],
    ['m5', ['gone']],
  ],
  [ref('HEAD', 'head', 'm0'), ref('refs/heads/main', 'local_branch', 'm0'), ref('refs/heads/feature', 'local_branch', 's1'), ref('refs/remotes/origin/feature', 'remote_branch', 's2'), ref('refs/heads/old', 'local_branch', 'absent')],
  [{ merge: 'm0', count: 2, label: 'feature', commits: ['s1', 's2'] }, { merge: 'm0', count: 1, label: 'octo', commits: ['t1'] }],
);

const cases: Array<[string, Graph]> = [
  ['crafted: merge, octopus, folded runs, a lane owned across the cut, a dangling parent', crafted],
  ...[1, 2, 3, 4, 5].map((seed): [string, Graph] => [`random history #${seed}`, randomGraph(300, seed)]),
  ['one commit', laidOut([['only', []]], [ref('refs/heads/main', 'local_branch', 'only')])],
];

describe('graph model built in bands', () => {
  it.each(cases)('%s: the first rows equal the whole computation at every cut', (_, graph) => {
    const w = whole(graph);
    const n = graph.layout.commits.length;
    for (const cut of [1, 2, 3, 7, 64, 65, 130, n].filter((c) => c <= n)) {
      expect(shownRows(new GraphModel(graph.layout, graph.commits, graph.refs), graph, cut), `cut ${cut}`).toEqual(wholeRows(w, graph, cut));
    }
  });

  it.each(cases)('%s: built in slices, then in full, it equals the whole computation', (_, graph) => {
    const w = whole(graph);
    const n = graph.layout.commits.length;
    const model = new GraphModel(graph.layout, graph.commits, graph.refs);
    // rows shown on the way (a screen at the top, one further down) do not change as the build goes on
    const early = shownRows(model, graph, Math.min(n, 40));
    let slices = 0;
    while (!model.advance(0)) slices++;
    expect(slices).toBeGreaterThanOrEqual(0);
    expect(shownRows(model, graph, Math.min(n, 40))).toEqual(early);
    expect(shownRows(model, graph, n)).toEqual(wholeRows(w, graph, n));
    for (const r of graph.refs) expect(model.colorOf(r.name.replace(/^refs\/(heads|remotes)\//, ''))).toBe(w.colorOf.get(r.name.replace(/^refs\/(heads|remotes)\//, '')));
    for (const c of graph.commits) {
      expect(model.rowOf(c.oid)).toBe(w.g.rowOf.get(c.oid));
      expect(model.commitOf(c.oid)).toBe(w.g.commitOf(c.oid));
    }
  });

  it('a lookup far down reads the rows up to it, and an unknown id reads them all', () => {
    const graph = randomGraph(300, 9);
    const model = new GraphModel(graph.layout, graph.commits, graph.refs);
    expect(model.rowOf('c250')).toBe(250);
    expect(model.laneOf('c250')).toBe(graph.layout.commits[250].lane);
    expect(model.rowOf('nope')).toBeUndefined();
    expect(model.commitAt(299)?.oid).toBe('c299');
    expect(model.complete).toBe(false);
    // looking rows up builds no walks; a cell's owner builds the rows down to it
    model.ensure(30);
    expect(model.builtRows).toBe(30);
    model.ownerOf(0, 200);
    expect(model.builtRows).toBe(201);
  });

  it('a jump far below the built rows is reached a band per call once the time is up, with the same result', () => {
    const graph = randomGraph(3 * BAND + 100, 11);
    const n = graph.layout.commits.length;
    const w = whole(graph);
    const model = new GraphModel(graph.layout, graph.commits, graph.refs);
    model.ensure(40);
    const steps: number[] = [];
    while (!model.reach(n, 0)) steps.push(model.builtRows);
    // each call past its deadline still builds one band toward the target, in order
    expect(steps).toEqual([40 + BAND, 40 + 2 * BAND, 40 + 3 * BAND]);
    expect(model.reach(n, 0)).toBe(true);
    expect(shownRows(model, graph, n)).toEqual(wholeRows(w, graph, n));
    // with time left it reaches the target in one call
    const fresh = new GraphModel(graph.layout, graph.commits, graph.refs);
    expect(fresh.reach(n, performance.now() + 60_000)).toBe(true);
    expect(fresh.builtRows).toBe(n);
  });

  it.each([
    ['commits not in layout order', (g: Graph) => ({ ...g, commits: [...g.commits].reverse() })],
    ['rows not in list order', (g: Graph) => ({ ...g, layout: { ...g.layout, commits: [g.layout.commits[1], g.layout.commits[0], ...g.layout.commits.slice(2)] } })],
    ['a commit outside the layout', (g: Graph) => ({ ...g, commits: [...g.commits, commit('extra', ['c1'])] })],
  ])('%s: answers as the whole computation', (_, change) => {
    const graph = change(randomGraph(120, 3));
    const w = whole(graph);
    const model = new GraphModel(graph.layout, graph.commits, graph.refs);
    expect(shownRows(model, graph, 30)).toEqual(wholeRows(w, graph, 30));
    model.finish();
    expect(shownRows(model, graph, 120)).toEqual(wholeRows(w, graph, 120));
    expect(model.commitOf('extra')).toBe(w.g.commitOf('extra'));
  });

  it('edges out of row order are seen once reached, and the full build answers as the whole computation', () => {
    // the back end lists edges by child row; a list that is not is only known to be once read
    const g = randomGraph(120, 4);
    const graph = { ...g, layout: { ...g.layout, edges: [...g.layout.edges].reverse() } };
    const w = whole(graph);
    const model = new GraphModel(graph.layout, graph.commits, graph.refs);
    model.finish();
    expect(shownRows(model, graph, 120)).toEqual(wholeRows(w, graph, 120));
    expect(model.commitOf('extra')).toBe(w.g.commitOf('extra'));
  });
});
