// A generated history for measuring the graph: a main line with a side branch of 6 commits merged back
// every 40 commits, laid out the way the back end lays it out (rows, lanes, edges). Opened in the demo by
// the folder name "large-N" (N commits).
import type { Commit, RepoGraph, RepoRef } from '../api/records';

const PEOPLE = [
  { name: 'Ingrid Solberg', email: 'ingrid@example.org' },
  { name: '李娜', email: 'li.na@example.org' },
  { name: 'Tomas Eklund', email: 'tomas@example.org' },
];
const oid = (i: number) => i.toString(16).padStart(40, '0');
const PERIOD = 40;
const SIDE = 6;

/** The number of commits a demo folder name asks for, or null when it is not a large-history name. */
export function largeHistorySize(path: string): number | null {
  const m = /(?:^|\/)large-(\d{1,7})$/.exec(path);
  return m ? Math.max(1, Number(m[1])) : null;
}

export function largeGraph(n: number): RepoGraph {
  // rows [k*PERIOD + 1, k*PERIOD + SIDE] are the side branch merged by row k*PERIOD
  const isSide = (i: number) => i % PERIOD >= 1 && i % PERIOD <= SIDE;
  const mainParent = (i: number) => (i % PERIOD === 0 ? i + SIDE + 1 : i + 1);
  const end = 1797400000;
  const commits: Commit[] = new Array(n);
  const layout = { commits: new Array(n), edges: [] as RepoGraph['layout']['edges'], laneCount: 2, foldable: [] as RepoGraph['layout']['foldable'] };
  for (let i = 0; i < n; i++) {
    const who = PEOPLE[i % PEOPLE.length];
    const lane = isSide(i) ? 1 : 0;
    const parents: string[] = [];
    if (isSide(i)) {
      // the last side commit forks from the main-line commit just below the run
      if (i + 1 < n) parents.push(oid(i + 1));
    } else {
      const p = mainParent(i);
      if (p < n) parents.push(oid(p));
      if (i % PERIOD === 0 && i + 1 < n) parents.push(oid(i + 1));
    }
    const time = end - i * 600;
    commits[i] = { oid: oid(i), parents, author: { ...who, time, offsetMinutes: 60 }, summary: isSide(i) ? `Side work ${i}` : i % PERIOD === 0 ? `Merge branch 'topic-${i}'` : `Main line change ${i}` };
    layout.commits[i] = { oid: oid(i), row: i, lane };
    for (const p of parents) {
      const j = parseInt(p, 16);
      layout.edges.push({ from: oid(i), to: p, fromLane: lane, toLane: isSide(j) ? 1 : 0 });
    }
  }
  const refs: RepoRef[] = [
    { name: 'HEAD', kind: 'head', target: oid(0), symbolicTarget: 'refs/heads/main', upstream: null, ahead: null, behind: null, upstreamGone: false, merged: false },
    { name: 'refs/heads/main', kind: 'local_branch', target: oid(0), symbolicTarget: null, upstream: null, ahead: null, behind: null, upstreamGone: false, merged: false },
  ];
  return { defaultBranch: 'main', baseBranch: 'main', refs, commits, layout, omittedBranches: [], strandedTips: [] } as RepoGraph;
}

/**
 * How long a back end takes at least to list an n-commit history (git alone lists ~100,000 commits a
 * second, and the answer is laid out and written after that): the demo's graph answer comes no sooner,
 * and the page goes on meanwhile, as it does while a real back end works on its own thread.
 */
export function listingMs(n: number): number {
  return Math.min(1000, n / 200);
}

interface GraphMeasure {
  parseMs?: number;
  bytes?: number;
}

/**
 * The answer as the desktop bridge would hand it over: parsed from its JSON text. The page's memory holds
 * the text and what the parse makes, not the objects it was written from (those live in the back end).
 * When a benchmark asks (window.__graphMeasure), the parse is timed and the answer's arrival marked for
 * the first-paint figure.
 */
export function markedAnswer(text: string): RepoGraph {
  const m = (window as unknown as { __graphMeasure?: GraphMeasure }).__graphMeasure;
  if (!m) return JSON.parse(text) as RepoGraph;
  const t0 = performance.now();
  const parsed = JSON.parse(text) as RepoGraph;
  m.parseMs = performance.now() - t0;
  m.bytes = text.length;
  performance.mark('tarnvik:graph-answer');
  return parsed;
}
