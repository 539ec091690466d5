import { describe, expect, it } from 'vitest';
import type { Layout, RepoRef } from '../../api/records';
import {
  LANE_PALETTE, cellKey, edgeBuckets, edgePath, laneAreaWidth, laneColor, laneOwnership, nameColor, refsByTarget,
  SUMMARY_MIN, columnTemplate, rowIndex, runEndMarkers, shownColumns, visibleEdges, visibleRange,
} from './rules';
import type { Commit } from '../../api/records';

const ref = (name: string, kind: RepoRef['kind'], target: string): RepoRef =>
  ({ name, kind, target, symbolicTarget: null, upstream: null, ahead: null, behind: null, upstreamGone: false, merged: false }) as RepoRef;

// a — b — d (lane 0, first parents), c on lane 1 merged by a: a's parents are [b, c]; c's parent is d
function sample() {
  const layout: Layout = {
    commits: [{ oid: 'a', row: 0, lane: 0 }, { oid: 'b', row: 1, lane: 0 }, { oid: 'c', row: 2, lane: 1 }, { oid: 'd', row: 3, lane: 0 }],
    edges: [
      { from: 'a', to: 'b', fromLane: 0, toLane: 0 },
      { from: 'a', to: 'c', fromLane: 0, toLane: 1 },
      { from: 'b', to: 'd', fromLane: 0, toLane: 0 },
      { from: 'c', to: 'd', fromLane: 1, toLane: 0 },
    ],
    laneCount: 2,
    foldable: [],
  };
  const parents = new Map([['a', ['b', 'c']], ['b', ['d']], ['c', ['d']], ['d', []]]);
  const rowOf = new Map(layout.commits.map((c) => [c.oid, c.row]));
  const laneOf = new Map(layout.commits.map((c) => [c.oid, c.lane]));
  const firstParent = new Map([...parents].map(([k, v]) => [k, v[0] && rowOf.has(v[0]) ? v[0] : undefined]));
  return { layout, parents, g: { rowOf, laneOf, firstParent } };
}

describe('colours', () => {
  it.each([[0, 0], [11, 11], [12, 0], [13, 1], [-1, 11], [-13, 11]])('lane %i takes palette entry %i', (lane, entry) => {
    expect(laneColor(lane)).toBe(LANE_PALETTE[entry]);
  });

  it('names hash with 32-bit FNV-1a over code units and never take entry 0', () => {
    const fnv = (s: string) => {
      let h = 2166136261n;
      for (const c of s.split('').map((x) => BigInt(x.charCodeAt(0)))) h = ((h ^ c) * 16777619n) & 0xffffffffn;
      return Number(h);
    };
    for (const name of ['main', 'feature/文件名', '', 'a'.repeat(300), '😀']) {
      expect(nameColor(name)).toBe(LANE_PALETTE[1 + (fnv(name) % 11)]);
      expect(nameColor(name)).not.toBe(LANE_PALETTE[0]);
    }
  });
});

describe('geometry', () => {
  it.each([
    ['no viewport draws everything', 0, 0, 50, [0, 50]],
    ['top of a long list', 0, 200, 10000, [0, 18]],
    ['scrolled: 8 rows of margin each side', 2000, 200, 10000, [92, 118]],
    ['bottom is clamped', 199900, 200, 10000, [9987, 10000]],
  ] as const)('visible range: %s', (_, top, h, n, want) => {
    expect(visibleRange(top, h, n, 20)).toEqual(want);
  });

  // widths sha 54, author 96, date 44 and a 10 px gap each take 224 px beside the summary
  it.each([
    ['not measured yet: all', 0, ['sha', 'author', 'date']],
    ['wide: all', 800, ['sha', 'author', 'date']],
    ['exactly room for the summary: all', SUMMARY_MIN + 224, ['sha', 'author', 'date']],
    ['a pixel less: the date gives way', SUMMARY_MIN + 223, ['sha', 'author']],
    ['then the author', SUMMARY_MIN + 170 - 1, ['sha']],
    ['the SHA stays while the summary has room beside it', SUMMARY_MIN + 64, ['sha']],
    ['then the SHA', SUMMARY_MIN + 10, []],
    ['narrower than the summary alone: none', 80, []],
  ] as const)('shown columns: %s', (_, width, want) => {
    expect(shownColumns(width, { sha: 54, author: 96, date: 44 }, 10)).toEqual(want);
  });

  it('the column template follows the shown columns', () => {
    expect(columnTemplate(['sha', 'date'], { sha: 54, author: 96, date: 44 })).toBe('minmax(0, 1fr) minmax(0, 54px) minmax(0, 44px)');
  });

  it('edges: straight in one lane, a vertical drop then a curve across lanes', () => {
    expect(edgePath(0, 0, 0, 3, 20)).toBe('M12.5 10L12.5 70');
    // bend = min(|dy| 60, max(20, |dx| 13)) = 20
    expect(edgePath(0, 0, 1, 3, 20)).toBe('M12.5 10L12.5 50C12.5 60 25.5 60 25.5 70');
  });

  it('visible edges come from the buckets they span, once each, in layout order', () => {
    const rowOf = new Map([['a', 0], ['b', 1], ['c', 200], ['d', 130], ['x', 5]]);
    const idx = edgeBuckets(
      [{ from: 'a', to: 'c', fromLane: 0, toLane: 0 }, { from: 'b', to: 'd', fromLane: 1, toLane: 1 }, { from: 'a', to: 'gone', fromLane: 0, toLane: 0 }, { from: 'x', to: 'b', fromLane: 0, toLane: 0 }],
      rowOf,
    );
    expect(idx.placed).toHaveLength(3); // the edge to an undrawn commit is left out
    expect(visibleEdges(idx, 150, 160).map((e) => e.edge.from)).toEqual(['a']); // long edge crossing the range
    expect(visibleEdges(idx, 100, 140).map((e) => e.edge.from)).toEqual(['a', 'b']);
    expect(visibleEdges(idx, 2, 4).map((e) => e.edge.from)).toEqual(['a', 'b', 'x']);
    expect(visibleEdges(idx, 201, 260)).toEqual([]);
  });
});

describe('columns', () => {
  it('the lane area never exceeds the drawing', () => {
    expect(laneAreaWidth(2, 200)).toBe(38);
    expect(laneAreaWidth(40, 200)).toBe(200);
  });
});

describe('refs and lanes', () => {
  it('sorts a commit\'s refs by kind keeping input order, without head refs', () => {
    const refs = [ref('refs/tags/v1', 'tag', 'a'), ref('HEAD', 'head', 'a'), ref('refs/remotes/o/x', 'remote_branch', 'a'), ref('refs/heads/z', 'local_branch', 'a'), ref('refs/heads/y', 'local_branch', 'a')];
    expect(refsByTarget(refs).get('a')!.map((r) => r.name)).toEqual(['refs/heads/z', 'refs/heads/y', 'refs/remotes/o/x', 'refs/tags/v1']);
  });

  it('a branch claims its lane down first parents; a later branch stops at claimed cells', () => {
    const { layout, g } = sample();
    const { owner, colorOf } = laneOwnership([ref('refs/heads/main', 'local_branch', 'a'), ref('refs/heads/side', 'local_branch', 'c'), ref('refs/heads/old', 'local_branch', 'b')], layout.foldable, g);
    expect(owner).toEqual(new Map([[cellKey(0, 0), 'main'], [cellKey(0, 1), 'main'], [cellKey(0, 3), 'main'], [cellKey(1, 2), 'side']]));
    expect(colorOf.get('side')).toBe(LANE_PALETTE[1]);
    expect(colorOf.get('old')).toBe(LANE_PALETTE[0]);
  });

  it('run ends sit at the row the lane leaves; roots get none; a branch beats a folded run', () => {
    const { layout, parents, g } = sample();
    const marks = runEndMarkers([ref('refs/heads/side', 'local_branch', 'c'), ref('refs/heads/main', 'local_branch', 'a')], layout, g, parents);
    // side's run ends at c whose edge to d does not stay in lane 1: marker at c's own row; main reaches root d: none
    expect(marks).toEqual([{ lane: 1, row: 2, name: 'side', fromBranch: true }]);
    const folded = { ...layout, foldable: [{ merge: 'a', count: 1, label: 'feat', commits: ['c'] }] };
    expect(runEndMarkers([ref('refs/heads/side', 'local_branch', 'c')], folded, g, parents)).toEqual([{ lane: 1, row: 2, name: 'side', fromBranch: true }]);
  });
});

describe('row index', () => {
  const commit = (oid: string, parents: string[]): Commit => ({ oid, parents, summary: oid, author: { name: 'A', email: 'a@x', time: 0, offsetMinutes: 0 } }) as Commit;
  const all = [commit('a', ['b', 'c']), commit('b', ['d']), commit('c', ['d']), commit('d', [])];
  it.each([
    ['in layout order', all],
    ['in another order', [all[2], all[0], all[3], all[1]]],
    ['with a commit the layout leaves out', [all[0], all[1], commit('x', ['a']), all[2], all[3]]],
  ])('finds each commit by row and id, %s', (_, commits) => {
    const g = rowIndex(sample().layout, commits);
    expect(g.byRow.map((c) => c.oid)).toEqual(['a', 'b', 'c', 'd']);
    expect(['a', 'b', 'c', 'd'].map((o) => [g.rowOf.get(o), g.laneOf.get(o)])).toEqual([[0, 0], [1, 0], [2, 1], [3, 0]]);
    expect(g.firstParent.get('a')).toBe('b');
    expect(g.parentsOf.get('c')).toEqual(['d']);
    expect(g.commitOf('x')?.oid).toBe(commits.some((c) => c.oid === 'x') ? 'x' : undefined);
    expect(g.rowOf.has('x')).toBe(false);
  });
});
