// The branch drawer driven as a user would: folder trees and keyboard, the branch filter, status chips,
// the context menu, drag-and-drop to merge or rebase, tags, hiding branches and the rail; screenshots in
// light, dark and Chinese.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { commands, openFromStart, repoAnswers, OID, openDemo } from './fixtures';
import { open, shot, type Answer, type Session, useBrowser } from './harness';

const browser = useBrowser();

const ref = (name: string, x: Record<string, unknown> = {}) => ({
  name, kind: name.startsWith('refs/heads/') ? 'local_branch' : name.startsWith('refs/tags/') ? 'tag' : 'remote_branch',
  target: OID('0'), symbolicTarget: null, upstream: null, ahead: null, behind: null, upstreamGone: false, merged: false, ...x,
});
const REFS = [
  ref('refs/heads/feature/a', { upstream: 'refs/remotes/origin/feature/a', ahead: 2, behind: 3 }),
  ref('refs/heads/main', { upstream: 'refs/remotes/origin/main', ahead: 0, behind: 0 }),
  ref('refs/heads/feature/b'),
  ref('refs/heads/develop', { upstream: 'refs/remotes/origin/develop', ahead: 1, behind: 0 }),
  ref('refs/heads/<em>odd&amp;', { merged: true }),
  ref('refs/remotes/origin/HEAD', { symbolicTarget: 'refs/remotes/origin/main' }),
  ref('refs/remotes/origin/main'),
  ref('refs/remotes/origin/feature/a'),
  ref('refs/tags/v1.0'),
];

async function openRepo(extra: Record<string, Answer> = {}, storage: Record<string, string> = {}) {
  const s = await open(browser, { answers: { ...repoAnswers('/r', { refs: REFS }), ...extra }, storage });
  await openFromStart(s);
  if (!storage['tarnvik.settings']) await s.page.getByTestId('tree-local').waitFor();
  return s;
}
const treeText = (p: Page, tree: string) =>
  p.getByTestId(tree).locator('[role="treeitem"]').evaluateAll((els) => els.map((e) => `${e.getAttribute('aria-level')}:${(e.textContent ?? '').replace(/[\s⋯]+/g, '')}`));
const lastCall = async (s: Session, command: string) => (await s.calls()).filter((c) => c.command === command).at(-1)?.args;

describe('branch drawer', () => {
  it('lists trunk branches first, folders after, names as text; keys move, open folders and switch', async () => {
    const s = await openRepo();
    const p = s.page;
    // nothing stored: the current branch (main) lives at the top, so every folder starts closed
    expect(await treeText(p, 'tree-local')).toEqual(['1:★main', '1:★develop1', '1:feature2', '1:<em>odd&amp;merged']);
    expect(await p.locator('[data-testid="tree-local"] em').count()).toBe(0);
    await p.getByTestId('branch-main').focus();
    await p.keyboard.press('End');
    expect(await p.evaluate(() => document.activeElement?.getAttribute('data-branch'))).toBe('<em>odd&amp;');
    await p.keyboard.press('ArrowUp');
    await p.keyboard.press('ArrowRight');
    expect(await treeText(p, 'tree-local')).toContain('2:a23');
    // the open folder is remembered for this repository
    expect(await p.evaluate(() => localStorage.getItem('tarnvik.branchTree./r'))).toBe('["feature"]');
    await p.keyboard.press('ArrowDown');
    await p.keyboard.press('Enter');
    await expect.poll(() => lastCall(s, 'repo_checkout')).toEqual({ path: '/r', refname: 'feature/a' });
    // Enter on the current branch switches nothing
    const before = (await commands(s)).filter((c) => c === 'repo_checkout').length;
    await p.getByTestId('branch-main').press('Enter');
    await p.getByTestId('branch-main').dblclick();
    expect((await commands(s)).filter((c) => c === 'repo_checkout').length).toBe(before);
    // remote tree: origin/HEAD is left out, origin/main carries the star, double click checks out without the remote
    await p.getByTestId('section-remotes').click();
    await p.getByTestId('folder-origin').click();
    expect(await treeText(p, 'tree-remotes')).toEqual(['1:origin2', '2:★main', '2:feature1']);
    await p.getByTestId('section-remotes').press('Enter');
    await expect.poll(() => p.getByTestId('tree-remotes').count()).toBe(0);
    await s.context.close();
  });

  it('filters branches with every folder open, says when nothing matches, and Escape closes the filter', async () => {
    const s = await openRepo();
    const p = s.page;
    await p.getByTestId('branch-filter-toggle').click();
    await p.getByTestId('branch-filter').fill('fe');
    await expect.poll(() => treeText(p, 'tree-local')).toEqual(['1:feature2', '2:a23', '2:bnew']);
    await p.getByTestId('branch-filter').fill('zzz');
    await p.getByTestId('branch-filter-none').getByText('No branches match').waitFor();
    await p.getByTestId('branch-filter').press('Escape');
    await expect.poll(() => p.getByTestId('branch-filter').count()).toBe(0);
    expect((await treeText(p, 'tree-local')).length).toBe(4);
    await s.context.close();
  });

  it('chips push and pull a branch, warn on a diverged one, and hiding a branch queries the graph without it', async () => {
    const s = await openRepo({ repo_push_branch: { resolve: null } });
    const p = s.page;
    await p.getByTestId('folder-feature').click();
    const a = p.getByTestId('branch-feature/a');
    // not current, ahead and behind: the pull chip warns and does nothing
    expect(await a.getByTestId('chip-diverged').getAttribute('aria-label')).toBe('Diverged from origin/feature/a (3 behind, plus local commits) — check out this branch to merge or rebase');
    await a.getByTestId('chip-diverged').click();
    await a.getByTestId('chip-push').click();
    await expect.poll(() => lastCall(s, 'repo_push_branch')).toEqual({ path: '/r', branch: 'feature/a' });
    expect(await commands(s)).not.toContain('repo_fast_forward');
    // a double click on a chip does not switch
    await a.getByTestId('chip-push').dblclick();
    expect(await commands(s)).not.toContain('repo_checkout');
    expect(await p.getByTestId('branch-main').getByTestId('chip-uptodate').getAttribute('aria-label')).toBe('Up to date with origin/main');
    await p.getByTestId('branch-feature/b').getByTestId('hide-toggle').click();
    await expect.poll(async () => (await lastCall(s, 'repo_graph'))?.hiddenBranches).toEqual(['feature/b']);
    await p.getByTestId('show-all-branches').getByText('Show all (1 hidden)').click();
    await expect.poll(async () => (await lastCall(s, 'repo_graph'))?.hiddenBranches).toEqual([]);
    await s.context.close();
  });

  it('context menus: the current branch cannot be switched to, merged or deleted; another branch merges and deletes', async () => {
    const s = await openRepo({ repo_merge_into: { resolve: { kind: 'merged', oid: OID('9') } }, branch_merged: { resolve: true }, repo_delete_branch: { resolve: null } });
    const p = s.page;
    await p.getByTestId('branch-main').click({ button: 'right' });
    const menu = p.getByTestId('branch-menu');
    const items = () => menu.locator('[role="menuitem"]').evaluateAll((els) => els.map((e) => `${e.textContent}${e.getAttribute('aria-disabled') === 'true' ? '!' : ''}`));
    expect(await items()).toEqual(['Compare…', 'Force push…', 'Undo commits…', 'Copy branch name', 'Rename…', 'Delete branch!']);
    await p.keyboard.press('Escape');
    await p.getByTestId('branch-develop').focus();
    await p.keyboard.press('Shift+F10');
    expect(await items()).toEqual(['Push (1)', 'Switch to develop', 'Merge develop into main', 'Merge main into develop', 'Compare…', 'Copy branch name', 'Rename…', 'Delete branch']);
    await menu.getByText('Merge main into develop').click();
    await expect.poll(() => lastCall(s, 'repo_merge_into')).toEqual({ path: '/r', target: 'develop', source: 'main' });
    await p.getByTestId('branch-develop').click({ button: 'right' });
    await p.getByTestId('menu-copyName').click();
    await p.getByTestId('copied-note').getByText('Copied develop').waitFor();
    expect(await p.evaluate(() => navigator.clipboard.readText())).toBe('develop');
    await p.getByTestId('branch-develop').click({ button: 'right' });
    await p.getByTestId('menu-delete').click();
    await p.getByRole('dialog').getByText('Delete branch develop? This can\'t be undone.').waitFor();
    await p.getByRole('dialog').getByRole('button', { name: 'Delete' }).click();
    await expect.poll(() => lastCall(s, 'repo_delete_branch')).toEqual({ path: '/r', name: 'develop' });
    await s.context.close();
  });

  it('dragging one branch onto another previews the merge and offers merge or rebase; onto itself does nothing', async () => {
    const s = await openRepo({
      repo_merge_preview_into: { resolve: { clean: false, conflicts: ['a.txt', 'b.txt'], changes: true } },
      repo_rebase_branch_onto: { resolve: [{ kind: 'completed', oid: OID('8') }, null] },
    });
    const p = s.page;
    await p.getByTestId('branch-develop').dragTo(p.getByTestId('branch-develop'));
    expect(await p.getByTestId('drop-menu').count()).toBe(0);
    expect(await commands(s)).not.toContain('repo_merge_preview_into');
    await p.getByTestId('branch-develop').dragTo(p.getByTestId('branch-main'));
    const menu = p.getByTestId('drop-menu');
    await menu.getByText('develop → main').waitFor();
    expect(await lastCall(s, 'repo_merge_preview_into')).toEqual({ path: '/r', target: 'main', source: 'develop' });
    await menu.getByText('⚠ 2 files will conflict').waitFor();
    expect(await menu.getByTestId('drop-merge').textContent()).toBe('Merge develop into main');
    await p.waitForTimeout(600);
    await shot(p, 'drawer-drop-menu');
    await menu.getByTestId('drop-rebase').click();
    await expect.poll(() => lastCall(s, 'repo_rebase_branch_onto')).toEqual({ path: '/r', branch: 'develop', onto: 'main' });
    await s.context.close();
  });

  it('tags push at once and delete after asking', async () => {
    const s = await openRepo({ repo_push_tag: { resolve: null }, repo_delete_tag: { resolve: null } });
    const p = s.page;
    await p.getByTestId('section-tags').click();
    const tag = p.getByTestId('tag-v1.0');
    await tag.hover();
    await tag.getByRole('button', { name: 'Push tag' }).click();
    await expect.poll(() => lastCall(s, 'repo_push_tag')).toEqual({ path: '/r', name: 'v1.0' });
    await tag.hover();
    await tag.getByRole('button', { name: 'Delete tag' }).click();
    await p.getByRole('dialog').getByText('Delete tag v1.0?').waitFor();
    expect(await commands(s)).not.toContain('repo_delete_tag');
    await p.getByRole('dialog').getByRole('button', { name: /delete/i }).click();
    await expect.poll(() => lastCall(s, 'repo_delete_tag')).toEqual({ path: '/r', name: 'v1.0' });
    await s.context.close();
  });

  it('unpinned, the drawer is a rail that floats the full drawer while hovered', async () => {
    const s = await openRepo({}, { 'tarnvik.settings': JSON.stringify({ drawerPinned: false }) });
    const p = s.page;
    await p.getByTestId('drawer-rail').waitFor();
    expect(await p.getByTestId('drawer').count()).toBe(0);
    await p.getByTestId('drawer-rail').hover({ position: { x: 26, y: 200 } });
    await p.getByTestId('branch-main').waitFor();
    await p.getByTestId('drawer-expand').click();
    await p.getByTestId('drawer').waitFor();
    await s.context.close();
  });
});

describe('drawer screenshots', () => {
  it.each([
    ['light', 'foundation', 'en'],
    ['dark', 'nord', 'en'],
    ['zh', 'foundation', 'zh-Hans'],
  ])('%s', async (name, theme, locale) => {
    const s = await open(browser, { demo: true, storage: { 'quenlith:mui-theme': theme, 'tarnvik.locale': locale, 'tarnvik.remotesExpanded': '1', 'tarnvik.tagsExpanded': '1' } });
    const p = s.page;
    await openDemo(p);
    await p.getByTestId('tree-local').waitFor();
    await p.getByTestId('folder-fix').click();
    await p.getByTestId('branch-main').click({ button: 'right' });
    await p.getByTestId('branch-menu').waitFor();
    await p.waitForTimeout(600);
    await shot(p, `drawer-${name}`);
    await s.context.close();
  });
});
