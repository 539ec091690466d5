import { describe, expect, it } from 'vitest';
import type { Commit } from '../../api/records';
import {
  actionCounts, initialRows, moveRow, planError, planOf, rebaseRangeAbove, rebaseRangeFromHead, rebasedCount, resultingCount,
  uncommitRows, uncommitTarget, validateBranchName, type PlanRow, type RebaseAction,
} from './rules';

const c = (oid: string, ...parents: string[]): Commit => ({ oid, parents, summary: `s-${oid}`, author: { name: 'A', email: 'a@x', time: 0, offsetMinutes: 0 } } as Commit);
/** A linear chain: n1 → n2 → ... → nN (newest first), the last one's parent given. */
const chain = (prefix: string, n: number, last: string[] = []) =>
  Array.from({ length: n }, (_, i) => c(`${prefix}${i + 1}`, ...(i + 1 < n ? [`${prefix}${i + 2}`] : last)));

describe('rebase ranges', () => {
  it('eleven linear commits give the first ten, onto the parent of the tenth', () => {
    const commits = chain('h', 11, ['root']);
    const r = rebaseRangeFromHead(commits, 'h1')!;
    expect(r.commits.map((x) => x.oid)).toEqual(chain('h', 10).map((x) => x.oid));
    expect(r.onto).toBe('h11');
  });

  it("starts at HEAD, not at another branch's tip heading the graph", () => {
    // the graph lists a newer commit of another branch first
    const commits = [c('other', 'h2'), ...chain('h', 4, ['root'])];
    const r = rebaseRangeFromHead(commits, 'h1')!;
    expect(r.commits.map((x) => x.oid)).toEqual(['h1', 'h2', 'h3', 'h4']);
    expect(r.onto).toBe('root');
    expect(rebaseRangeAbove(commits, 'h1', 'h3')!.commits.map((x) => x.oid)).toEqual(['h1', 'h2']);
    // a commit off HEAD's chain is no base for it
    expect(rebaseRangeAbove(commits, 'h1', 'other')).toBeNull();
  });

  it.each([
    ['one commit', [c('a', 'b')], 'a', null],
    ['HEAD is a merge', [c('m', 'a', 'b'), c('a', 'r'), c('b', 'r')], 'm', null],
    ['unloaded parent after one commit', [c('a', 'gone'), c('x', 'y')], 'a', { oids: ['a'], onto: 'gone' }],
    ['root after one commit', [c('a', 'r'), c('r')], 'a', null],
    ['no HEAD', chain('h', 3), null, null],
  ])('from HEAD: %s', (_name, commits, head, want) => {
    const r = rebaseRangeFromHead(commits as Commit[], head as string | null);
    expect(r && { oids: r.commits.map((x) => x.oid), onto: r.onto }).toEqual(want);
  });

  it('finds HEAD and parents far down the list and parents listed above their child', () => {
    // 100 commits of another branch between each step of HEAD's chain, HEAD itself below them, and a
    // parent listed before its child
    const noise = (k: number) => chain(`o${k}-`, 100, ['root']);
    const commits = [...noise(0), c('h3', 'h4'), ...noise(1), c('h1', 'h2'), ...noise(2), c('h2', 'h3'), ...noise(3), c('h4', 'root')];
    expect(rebaseRangeFromHead(commits, 'h1')!.commits.map((x) => x.oid)).toEqual(['h1', 'h2', 'h3', 'h4']);
    expect(rebaseRangeAbove(commits, 'h1', 'h4')!.commits.map((x) => x.oid)).toEqual(['h1', 'h2', 'h3']);
  });

  it('above a commit: not the HEAD commit itself, not across a merge, at most 50', () => {
    const commits = chain('h', 60, ['root']);
    expect(rebaseRangeAbove(commits, 'h1', 'h1')).toBeNull();
    expect(rebaseRangeAbove(commits, 'h1', 'h51')!.commits).toHaveLength(50);
    expect(rebaseRangeAbove(commits, 'h1', 'h52')).toBeNull();
    const merged = [c('a', 'm'), c('m', 'b', 'x'), c('b', 'r')];
    expect(rebaseRangeAbove(merged, 'a', 'b')).toBeNull();
  });
});

describe('plan editor', () => {
  const range = { commits: chain('h', 3, ['root']), onto: 'root' };
  const rows = initialRows(range);
  const set = (list: PlanRow[], i: number, action: RebaseAction, newMessage?: string) =>
    list.map((r, k) => (k === i ? { ...r, action, newMessage: newMessage ?? r.newMessage } : r));

  it('starts oldest first, all picks, and unchanged is not runnable until a row moves', () => {
    expect(rows.map((r) => r.oid)).toEqual(['h3', 'h2', 'h1']);
    expect(planError(rows, rows)).toBe('rebase.err.noChange');
    const moved = moveRow(rows, 2, 0);
    expect(moved.map((r) => r.oid)).toEqual(['h1', 'h3', 'h2']);
    expect(planError(moved, rows)).toBeNull();
    expect(moveRow(rows, 0, 3)).toEqual(rows);
  });

  it.each([
    ['drop then fixup on top', [[0, 'drop'], [1, 'fixup']], 'rebase.err.leadingFixup'],
    ['squash on top', [[0, 'squash']], 'rebase.err.leadingFixup'],
    ['blank reword', [[1, 'reword', '  ']], 'rebase.err.emptyReword'],
    ['blank squash', [[1, 'squash', '']], 'rebase.err.emptySquash'],
    ['every row dropped', [[0, 'drop'], [1, 'drop'], [2, 'drop']], 'rebase.err.allDropped'],
    ['squash into the previous', [[1, 'squash', 'both']], null],
    ['a drop', [[2, 'drop']], null],
  ] as const)('%s', (_name, edits, want) => {
    let list = rows;
    for (const [i, a, m] of edits as unknown as [number, RebaseAction, string?][]) list = set(list, i, a, m);
    expect(planError(list, rows)).toBe(want);
  });

  it('the plan carries messages only for reword and squash, untrimmed; the counts differ on folds', () => {
    let list = set(rows, 1, 'squash', ' joined ');
    list = set(list, 2, 'fixup');
    list = set(list, 0, 'reword', 'first ');
    const plan = planOf(list, 'root');
    expect(plan.steps).toEqual([
      { oid: 'h3', action: 'reword', newMessage: 'first ' },
      { oid: 'h2', action: 'squash', newMessage: ' joined ' },
      { oid: 'h1', action: 'fixup', newMessage: null },
    ]);
    expect(rebasedCount(plan.steps)).toBe(3);
    expect(resultingCount(list)).toBe(1);
    expect(actionCounts(list)).toEqual([['reword', 1], ['fixup', 1], ['squash', 1]]);
  });
});

describe('branch names', () => {
  it.each([
    ['  ', 'rename.errEmpty'],
    ['main', 'rename.errSame'],
    ['a b', 'rename.errChars'],
    ['a:b', 'rename.errChars'],
    ['a[b', 'rename.errChars'],
    ['/a', 'rename.errShape'],
    ['a//b', 'rename.errShape'],
    ['.a', 'rename.errShape'],
    ['a..b', 'rename.errShape'],
    ['a@{1}', 'rename.errShape'],
    ['x.lock/y', 'rename.errShape'],
    ['x.lock', 'rename.errShape'],
    ['@', 'rename.errShape'],
    ['other', 'rename.errTaken'],
    [' feature/new ', null],
    ['x.locked', null],
  ])('%j', (text, want) => {
    expect(validateBranchName(text, 'main', ['other'])).toBe(want);
  });
});

describe('undo commits', () => {
  const commits = [...chain('h', 3, ['b1']), c('b1', 'r'), c('r')];
  it('marks base commits and pushed ones; the root cannot be chosen', () => {
    const rows = uncommitRows(commits, { base: 'main', oids: new Set(['h1', 'h2', 'h3']) }, 'origin/feature', 2);
    expect(rows.map((r) => [r.fromBase, r.pushed, r.selectable])).toEqual([
      [false, false, true], [false, false, true], [false, true, true], [true, true, true], [true, true, false],
    ]);
    expect(uncommitRows(commits, null, null, 0).some((r) => r.pushed || r.fromBase)).toBe(false);
  });
  it('undoing n commits goes to the first parent of the oldest', () => {
    expect(uncommitTarget(commits, 1)).toBe('h2');
    expect(uncommitTarget(commits, 3)).toBe('b1');
    expect(uncommitTarget(commits, 5)).toBeNull();
  });
});
