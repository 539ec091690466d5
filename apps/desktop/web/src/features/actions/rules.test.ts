import { describe, expect, it } from 'vitest';
import type { Commit, RecoveryPoint } from '../../api/records';
import { cleanBranchName, isReviewPlan, isTrunkLike, localChangesBlock, otherAuthors, pickTrunk, pushBounded, trunkRank, withoutEntry } from './rules';

describe('trunk names', () => {
  it.each([
    ['Main', 0], ['master', 0], ['DEVELOP', 1], ['development', 1], ['trunk', 2], ['feature/x', undefined],
  ])('rank of %s', (name, rank) => expect(trunkRank(name)).toBe(rank));

  it.each([
    ['origin/main', true], ['upstream/develop', true], ['fork/main', false], ['origin/team/main', false], ['main', true],
  ])('%s is trunk-like: %s', (name, expected) => expect(isTrunkLike(name, ['origin', 'upstream'])).toBe(expected));

  it.each([
    ['the preferred name when present', ['dev', 'main', 'feature'], 'dev', 'dev'],
    ['origin/ and the preferred name', ['origin/trunk', 'x'], 'trunk', 'origin/trunk'],
    ['by rank, local before remote', ['origin/main', 'develop', 'main'], null, 'main'],
    ['by rank across remote and local', ['develop', 'origin/master'], 'gone', 'origin/master'],
    ['none', ['feature/a', 'fix/b'], null, null],
  ])('pick: %s', (_n, names, preferred, expected) => {
    expect(pickTrunk(names, preferred, ['origin', 'upstream'])).toBe(expected);
  });
});

describe('blocks by local changes', () => {
  it('lists exactly the tab-indented lines of git\'s refusal', () => {
    const text = 'error: Your local changes to the following files would be overwritten by checkout:\r\n\tsrc/a.txt\r\n\tdocs/b c.md\n\t\nPlease commit your changes or stash them before you switch branches.\nAborting';
    expect(localChangesBlock(text)).toEqual({ files: ['src/a.txt', 'docs/b c.md'] });
  });
  it.each([
    ['error: Your local changes would be overwritten by merge:\n\tx', ['x']],
    ['Please COMMIT YOUR CHANGES OR STASH them', []],
    ['error: The following untracked working tree files would be overwritten by checkout:\n\tnew.txt', ['new.txt']],
  ])('%s', (text, files) => expect(localChangesBlock(text)).toEqual({ files }));
  it('other failures are not blocks', () => {
    expect(localChangesBlock('fatal: could not read Username')).toBeNull();
  });
});

describe('force push', () => {
  it.each([
    [null, 3, false], ['abc', 0, false], ['abc', 2, true],
  ])('remote %s replacing %d needs review: %s', (remoteOid, replacedTotal, expected) => {
    expect(isReviewPlan({ remoteOid, replacedTotal })).toBe(expected);
  });

  const c = (name: string, email: string) => ({ author: { name, email } }) as Commit;
  it('names other authors once, by e-mail, skipping the user', () => {
    const replaced = [c('Me', ' ME@x.org '), c('Ann', 'ann@x.org'), c('Ann B', 'ANN@x.org'), c('', 'bo@x.org')];
    expect(otherAuthors(replaced, 'me@x.org')).toEqual(['Ann', 'bo@x.org']);
    expect(otherAuthors(replaced, null)).toEqual([]);
  });
});

describe('undo stack and names', () => {
  const p = (label: string) => ({ label, action: { kind: 'noop' }, undoable: true }) as RecoveryPoint;
  it('the 21st entry drops the oldest', () => {
    let stack: RecoveryPoint[] = [];
    for (let i = 1; i <= 21; i++) stack = pushBounded(stack, p(String(i)));
    expect(stack).toHaveLength(20);
    expect(stack[0].label).toBe('2');
  });
  it('removing an entry not on top drops every equal element', () => {
    const a = p('a');
    expect(withoutEntry([p('a'), p('b'), p('a')], a).map((x) => x.label)).toEqual(['b']);
  });
  it.each([
    ['my feature', 'my_feature'], ['fix!', 'fix'], ['feat/üx-1.2', 'feat/x-1.2'], ['a\tb', 'a_b'],
  ])('branch name %j becomes %j', (typed, clean) => expect(cleanBranchName(typed)).toBe(clean));
});
