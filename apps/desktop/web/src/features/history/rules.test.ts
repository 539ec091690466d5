import { describe, expect, it } from 'vitest';
import type { Commit, HistoryFilter, RepoRef } from '../../api/records';
import { relativeFolder } from './FilterPopover';
import { focusName } from './HistoryView';
import { authorSuggestions, criteriaCount, dateKind, filterSummary, initials, searchIndex, searchMatches, syncState, wrapIndex } from './rules';

const commit = (oid: string, summary: string, name = 'Ann', email = 'ann@x'): Commit =>
  ({ oid, parents: [], summary, message: summary, author: { name, email, time: 0, offsetMinutes: 0 }, committer: { name, email, time: 0, offsetMinutes: 0 } }) as Commit;
const ref = (name: string, kind: RepoRef['kind'], target: string): RepoRef =>
  ({ name, kind, target, symbolicTarget: null, upstream: null, ahead: null, behind: null, upstreamGone: false, merged: false }) as RepoRef;
const f = (x: Partial<HistoryFilter>): HistoryFilter => ({ author: '', grep: '', path: '', since: '', until: '', ...x });

describe('search', () => {
  const commits = [commit('aaa1', 'Render graph'), commit('bbb2', 'Fix parser', 'Bo', 'bo@y'), commit('ccc3', 'Docs')];
  const refs = [ref('refs/remotes/origin/feature/palette', 'remote_branch', 'ccc3'), ref('HEAD', 'head', 'bbb2')];
  const index = searchIndex(commits, refs);
  const order = ['aaa1', 'bbb2', 'ccc3'];

  it.each([
    ['blank query runs no search', '  ', null],
    ['summary, case-insensitive', 'RENDER', ['aaa1']],
    ['author e-mail', 'bo@y', ['bbb2']],
    ['id prefix', 'ccc', ['ccc3']],
    ['last part of a remote branch finds its commit', 'palette', ['ccc3']],
    ['head refs are not searched', 'head', []],
    ['matches follow the layout order', 'r', ['aaa1', 'bbb2', 'ccc3']],
  ] as const)('%s', (_, q, want) => {
    expect(searchMatches(order, index, q)).toEqual(want);
  });

  it('Enter past the last match wraps to the first and back', () => {
    expect([wrapIndex(3, 3), wrapIndex(-1, 3), wrapIndex(1, 3), wrapIndex(5, 0)]).toEqual([0, 2, 1, 0]);
  });
});

describe('sync state', () => {
  it.each([
    [{ upstream: null, ahead: 0, behind: 0 }, { push: 'publish', pull: 'clean' }],
    [{ upstream: 'o/m', ahead: 2, behind: 3 }, { push: 'ahead', pull: 'behind' }],
    [{ upstream: 'o/m', ahead: 0, behind: 0 }, { push: 'clean', pull: 'clean' }],
    [{ upstream: null, ahead: 0, behind: 4 }, { push: 'publish', pull: 'clean' }],
  ])('%o', (s, want) => expect(syncState(s)).toEqual(want));
});

describe('filter', () => {
  it.each([
    ['empty', f({}), 0, 'any', []],
    ['30-day preset', f({ since: '30 days ago' }), 1, 'preset', ['last 30 days']],
    ['31 days is custom', f({ since: '31 days ago' }), 1, 'custom', ['after 31 days ago']],
    ['since and until count once', f({ since: '2026-01-01', until: '2026-02-01' }), 1, 'custom', ['2026-01-01 – 2026-02-01']],
    ['until only', f({ until: '2026-02-01' }), 1, 'custom', ['before 2026-02-01']],
    ['all parts in order', f({ author: ' Ann ', grep: 'fix', path: 'src/' }), 3, 'any', ['Ann', '“fix”', 'src/']],
  ] as const)('%s', (_, filter, count, kind, summary) => {
    expect(criteriaCount(filter)).toBe(count);
    expect(dateKind(filter).kind).toBe(kind);
    expect(filterSummary(filter)).toEqual(summary);
  });

  it.each([['Ann Lee', 'AL'], ['li.na', 'LN'], ['李娜', '李娜'], ['bob', 'BO'], ['', '?'], ['a-b_c d', 'AD']])('initials of %j', (name, want) => {
    expect(initials(name)).toBe(want);
  });

  it('author suggestions: by count, then by name; blanks left out', () => {
    const list = authorSuggestions([commit('1', '', 'Bo'), commit('2', '', ' Ann '), commit('3', '', 'Bo'), commit('4', '', '  '), commit('5', '', 'Al')], 'en');
    expect(list).toEqual([{ name: 'Bo', count: 2 }, { name: 'Al', count: 1 }, { name: 'Ann', count: 1 }]);
  });

  it.each([
    ['/r/repo', '/r/repo/src/ui', 'src/ui/'],
    ['/r/repo/', '/r/repo', ''],
    ['/r/repo', '/r/repository/src', null],
    ['/r/repo', '/elsewhere', null],
  ])('folder %s + %s', (repo, folder, want) => expect(relativeFolder(repo, folder)).toBe(want));

  it('the focus banner names the ref at the focus, else a short id', () => {
    const refs = [ref('HEAD', 'head', 'abc'), ref('refs/heads/fix/文件名', 'local_branch', 'abc')];
    expect(focusName(refs, 'abc')).toBe('fix/文件名');
    expect(focusName(refs, '0123456789abcdef')).toBe('01234567');
  });
});
