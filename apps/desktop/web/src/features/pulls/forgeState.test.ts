import { describe, expect, it } from 'vitest';
import type { PullPage, PullRequest } from '../../api/records';
import { branchStats, pullForBranch, scanMergedHeads } from './forgeState';

const pr = (number: number, headBranch: string, state: string, extra: Partial<PullRequest> = {}) =>
  ({ number, headBranch, state, baseBranch: 'main', merged: state === 'merged', title: `#${number}`, ...extra }) as PullRequest;

/** A service of numbered pages; a page given as an Error fails; pages answer in the order released. */
function service(pages: Record<number, PullPage | Error>) {
  const asked: number[] = [];
  const pending = new Map<number, () => void>();
  const listPage = (n: number) =>
    new Promise<PullPage>((resolve, reject) => {
      asked.push(n);
      const answer = pages[n] ?? new Error(`no page ${n}`);
      pending.set(n, () => (answer instanceof Error ? reject(answer) : resolve(answer)));
    });
  const release = async (n: number) => {
    pending.get(n)?.();
    pending.delete(n);
    for (let i = 0; i < 5; i++) await Promise.resolve();
  };
  return { asked, listPage, release };
}

const page = (items: PullRequest[], hasMore: boolean): PullPage => ({ items, hasMore, total: null });

describe('merged head scan', () => {
  it('stops after five pages even when the service has more, adding each page as it answers', async () => {
    const full = (n: number) => page([pr(n * 10, `merged-${n}`, 'merged'), pr(n * 10 + 1, `open-${n}`, 'open')], true);
    const s = service({ 1: full(1), 2: full(2), 3: full(3), 4: full(4), 5: full(5), 6: full(6) });
    const published: string[][] = [];
    const done = scanMergedHeads(s.listPage, (h) => published.push([...h].sort()), () => true);
    await s.release(1);
    expect(s.asked).toEqual([1, 2, 3, 4, 5]);
    expect(published).toEqual([['merged-1']]);
    await s.release(4);
    expect(published.at(-1)).toEqual(['merged-1', 'merged-4']);
    await Promise.all([2, 3, 5].map(s.release));
    await done;
    expect(published.at(-1)).toEqual(['merged-1', 'merged-2', 'merged-3', 'merged-4', 'merged-5']);
    expect(s.asked).not.toContain(6);
  });

  it.each([
    ['first page fails: nothing published, no further pages', { 1: new Error('401') }, [1], null],
    ['a first answer that is not a page: nothing published, no further pages', { 1: { hasMore: true } }, [1], null],
    ['one page only', { 1: page([pr(1, 'a', 'merged'), pr(2, 'b', 'closed'), pr(3, 'c', 'open')], false) }, [1], ['a']],
    [
      'a later page fails: the others still count',
      { 1: page([pr(1, 'a', 'merged')], true), 2: new Error('500'), 3: page([pr(3, 'c', 'merged')], true), 4: page([], false), 5: page([], false) },
      [1, 2, 3, 4, 5],
      ['a', 'c'],
    ],
    [
      'a later answer that is not a page is skipped',
      { 1: page([pr(1, 'a', 'merged')], true), 2: { hasMore: false }, 3: page([pr(3, 'c', 'merged')], true), 4: page([], false), 5: page([], false) },
      [1, 2, 3, 4, 5],
      ['a', 'c'],
    ],
  ] as const)('%s', async (_name, pages, asked, last) => {
    const s = service(pages as Record<number, PullPage | Error>);
    let heads: string[] | null = null;
    const done = scanMergedHeads(s.listPage, (h) => (heads = [...h].sort()), () => true);
    for (const n of [1, 2, 3, 4, 5]) await s.release(n);
    await done;
    expect(s.asked).toEqual(asked);
    expect(heads).toEqual(last);
  });

  it('publishes nothing once the repository changed', async () => {
    const s = service({ 1: page([pr(1, 'a', 'merged')], true), 2: page([pr(2, 'b', 'merged')], false) });
    let live = true;
    const published: string[][] = [];
    const done = scanMergedHeads(s.listPage, (h) => published.push([...h]), () => live);
    await s.release(1);
    live = false;
    for (const n of [2, 3, 4, 5]) await s.release(n);
    await done;
    expect(published).toEqual([['a']]);
  });
});

describe('pull requests and branches by name', () => {
  it('finds the first open pull request of a head branch', () => {
    const open = [pr(7, 'feature/x', 'open', { baseBranch: 'develop' }), pr(9, 'feature/x', 'open')];
    expect(pullForBranch(open, 'feature/x')?.number).toBe(7);
    expect(pullForBranch(open, 'feature/x')?.baseBranch).toBe('develop');
    expect(pullForBranch(open, 'feature')).toBeNull();
  });

  it('maps the service branches with absent counts as zero, the first of a name winning', () => {
    const m = branchStats([
      { name: 'a', sha: '1', ahead: null, behind: 4 },
      { name: 'a', sha: '2', ahead: 9, behind: 9 },
      { name: 'b', sha: '3', ahead: 2, behind: null },
    ]);
    expect([...m.entries()].map(([k, v]) => [k, v.sha, v.ahead, v.behind])).toEqual([
      ['a', '1', 0, 4],
      ['b', '3', 2, 0],
    ]);
  });
});
