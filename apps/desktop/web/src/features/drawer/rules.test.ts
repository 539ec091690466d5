import { describe, expect, it } from 'vitest';
import type { RepoRef } from '../../api/records';
import { branchChips, branchMenu, buildTree, filterTree, readExpanded, remoteLocalName, visibleRows, type ChipContext, type TreeNode } from './rules';

const ref = (name: string, x: Partial<RepoRef> = {}): RepoRef => ({
  name, kind: name.startsWith('refs/heads/') ? 'local_branch' : name.startsWith('refs/tags/') ? 'tag' : 'remote_branch',
  target: 'a1', symbolicTarget: null, upstream: null, ahead: null, behind: null, upstreamGone: false, merged: false, ...x,
});
const heads = (...names: string[]) => names.map((n) => ref(`refs/heads/${n}`));
// "label" for a leaf, "folder(count)[...]" for a folder
const shape = (nodes: TreeNode[]): string[] =>
  nodes.map((n) => (n.kind === 'leaf' ? n.label : `${n.name}(${n.count})[${shape(n.children).join(',')}]`));

describe('folder trees', () => {
  it.each([
    ['trunk leaves by rank, then folders, then other leaves', heads('feature/b', 'zeta', 'develop', 'feature/a', 'main', 'alpha'), ['main', 'develop', 'feature(2)[a,b]', 'alpha', 'zeta']],
    ['trunk names inside a folder come first there too', heads('team/x', 'team/master'), ['team(2)[master,x]']],
    ['nested folders count every leaf beneath', heads('a/b/c', 'a/b/d', 'a/e'), ['a(3)[b(2)[c,d],e]']],
    ['a name that is also a folder keeps both', heads('x', 'x/y'), ['x(1)[y]', 'x']],
    ['numbers compare as numbers', heads('v10', 'v9'), ['v9', 'v10']],
  ])('%s', (_, refs, want) => {
    expect(shape(buildTree(refs))).toEqual(want);
  });

  it('remote trees start with the remote folder and star the trunk label', () => {
    const tree = buildTree([ref('refs/remotes/origin/topic'), ref('refs/remotes/origin/main')]);
    expect(shape(tree)).toEqual(['origin(2)[main,topic]']);
    const leaf = (tree[0] as Extract<TreeNode, { kind: 'folder' }>).children[0];
    expect(leaf.kind === 'leaf' && leaf.name).toBe('origin/main');
  });

  it('the filter keeps matching leaves with their folders, recounted', () => {
    const tree = buildTree(heads('main', 'feature/a', 'feature/b', 'develop', 'fix/few'));
    expect(shape(filterTree(tree, ' FE '))).toEqual(['feature(2)[a,b]', 'fix(1)[few]']);
    expect(filterTree(tree, 'nothing-like-it')).toEqual([]);
    expect(filterTree(tree, '  ')).toBe(tree);
  });

  it('visible rows follow the open folders, or all of them while filtering', () => {
    const tree = buildTree(heads('main', 'feature/a', 'feature/deep/b'));
    const names = (rows: ReturnType<typeof visibleRows>) => rows.map((r) => `${'-'.repeat(r.depth)}${r.node.kind === 'leaf' ? r.node.label : r.node.path + '/'}`);
    expect(names(visibleRows(tree, new Set()))).toEqual(['main', 'feature/']);
    expect(names(visibleRows(tree, new Set(['feature'])))).toEqual(['main', 'feature/', '-feature/deep/', '-a']);
    expect(names(visibleRows(tree, new Set(), true))).toEqual(['main', 'feature/', '-feature/deep/', '--b', '-a']);
  });

  it.each([
    ['stored list', '["a","a/b"]', 'x/y/z', ['a', 'a/b']],
    ['nothing stored: the folders leading to the current branch', null, 'x/y/z', ['x', 'x/y']],
    ['unreadable', '{oops', 'top', []],
    ['not a list of names', '[1,2]', 'f/g', ['f']],
    ['detached', null, null, []],
  ])('open folders: %s', (_, stored, current, want) => {
    expect(readExpanded(stored, current)).toEqual(want);
  });

  it.each([['origin/feature/x', 'feature/x'], ['origin', '']])('remote %s checks out as "%s"', (short, want) => {
    expect(remoteLocalName(short)).toBe(want);
  });
});

describe('status chips', () => {
  const ctx = (x: Partial<ChipContext> = {}): ChipContext => ({ current: false, busy: false, forgeMerged: false, pr: null, canPush: true, canPull: true, ...x });
  const up = { upstream: 'refs/remotes/origin/f' };
  const kinds = (r: RepoRef, label: string, c: ChipContext) => branchChips(r, label, c).map((k) => ('clickable' in k ? `${k.kind}${k.n}${k.clickable ? '' : '!'}${'diverged' in k && k.diverged ? '~' : ''}` : k.kind));

  it.each([
    ['merged flag without upstream', ref('refs/heads/f', { merged: true }), 'f', ctx(), ['merged']],
    ['merged flag on a trunk name is still new', ref('refs/heads/main', { merged: true }), 'main', ctx(), ['new']],
    ['no upstream', ref('refs/heads/f'), 'f', ctx(), ['new']],
    ['no upstream with a pull request', ref('refs/heads/f'), 'f', ctx({ pr: 7 }), ['pr']],
    ['the service says merged: only that chip', ref('refs/heads/f', { ...up, ahead: 3 }), 'f', ctx({ forgeMerged: true, pr: 2 }), ['merged']],
    ['up to date', ref('refs/heads/f', { ...up, ahead: 0, behind: 0 }), 'f', ctx(), ['upToDate']],
    ['upstream gone: warning, no check mark', ref('refs/heads/f', { ...up, ahead: 0, behind: 0, upstreamGone: true }), 'f', ctx(), ['gone']],
    ['2 ahead, 3 behind, not current: pull chip warns and is not clickable', ref('refs/heads/f', { ...up, ahead: 2, behind: 3 }), 'f', ctx(), ['push2', 'pull3!~']],
    ['same on the current branch: pull is clickable', ref('refs/heads/f', { ...up, ahead: 2, behind: 3 }), 'f', ctx({ current: true }), ['push2', 'pull3']],
    ['busy: nothing clickable', ref('refs/heads/f', { ...up, ahead: 1, behind: 1 }), 'f', ctx({ current: true, busy: true }), ['push1!', 'pull1!']],
    ['without push and pull actions', ref('refs/heads/f', { ...up, ahead: 0, behind: 4 }), 'f', ctx({ canPull: false }), ['pull4!']],
  ])('%s', (_, r, label, c, want) => {
    expect(kinds(r, label, c)).toEqual(want);
  });

  it('names the upstream by its short name', () => {
    expect(branchChips(ref('refs/heads/f', { ...up, ahead: 1, behind: 0 }), 'f', ctx())[0]).toMatchObject({ kind: 'push', upstream: 'origin/f' });
  });
});

describe('branch context menu', () => {
  const all = { push: true, pull: true, createPr: false, compare: false, forcePush: true, undoCommits: true, rename: true };
  it.each([
    ['current branch with upstream: no switch or merge, force push offered',
      ref('refs/heads/main', { upstream: 'refs/remotes/origin/main', ahead: 1, behind: 2 }), 'main', 'main', all, [['push', 'pull'], ['forcePush'], ['undoCommits'], ['copyName', 'rename', 'delete']]],
    ['current branch without upstream: publish, no force push',
      ref('refs/heads/main'), 'main', 'main', all, [['publish'], ['undoCommits'], ['copyName', 'rename', 'delete']]],
    ['other branch, ahead and behind: push only, then switch and both merges',
      ref('refs/heads/f', { upstream: 'refs/remotes/origin/f', ahead: 1, behind: 2 }), 'f', 'main', all, [['push'], ['checkout', 'mergeIntoCurrent', 'mergeCurrentInto'], ['copyName', 'rename', 'delete']]],
    ['detached HEAD: switch but no merges',
      ref('refs/heads/f', { upstream: 'refs/remotes/origin/f', ahead: 0, behind: 0 }), 'f', null, all, [['checkout'], ['copyName', 'rename', 'delete']]],
    ['dialogs not there yet are not offered',
      ref('refs/heads/f'), 'f', 'f', { push: true }, [['publish'], ['copyName', 'delete']]],
  ])('%s', (_, r, name, current, has, want) => {
    expect(branchMenu(r, name, { current, has, pr: null })).toEqual(want);
  });

  it('offers the open pull request instead of creating one', () => {
    const groups = branchMenu(ref('refs/heads/f'), 'f', { current: 'main', has: { createPr: true, compare: true }, pr: 4 });
    expect(groups).toContainEqual(['openPr']);
    expect(groups).toContainEqual(['compare']);
  });
});
