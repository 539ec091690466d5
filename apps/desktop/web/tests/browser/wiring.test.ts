// Entry points into the operation dialogs, driven as a user would against a scripted shell: the history
// toolbar's rebase and stashes buttons and push without a remote, the branch drawer's rename, undo
// commits and compare, the commit detail's reword, the commit menu, and merges into a branch that is not
// checked out with their undo; screenshots in light, dark and Chinese.
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { OID, commit, openFromStart, repoAnswers } from './fixtures';
import { launch, open, shot, type Answer, type Session } from './harness';

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

const REPO = '/tmp/wiring-repo';
const lastCall = async (s: Session, command: string) => (await s.calls()).filter((c) => c.command === command).at(-1)?.args;
const commandsOf = async (s: Session) => (await s.calls()).map((c) => c.command ?? c.shell);
const toastText = (s: Session) => s.page.getByTestId('toast-text').textContent();

const localRef = (name: string, target: string, x: Record<string, unknown> = {}) => ({
  name: `refs/heads/${name}`, kind: 'local_branch', target, symbolicTarget: null, upstream: null, ahead: 0, behind: 0, upstreamGone: false, merged: false, ...x,
});
const REFS = [localRef('main', commit(0).oid, { upstream: 'refs/remotes/origin/main' }), localRef('develop', commit(2).oid)];

const STASHES = [{ id: 'stash@{0}', summary: 'On main: half-done palette' }, { id: 'stash@{1}', summary: 'On main: spike' }];
const STASH_DIFF = [
  {
    path: 'src/palette.ts', oldPath: null, binary: false,
    hunks: [{ oldStart: 3, oldLines: 2, newStart: 3, newLines: 2, header: '', lines: [
      { kind: 'context', content: 'export const a = 1;\n', oldLineno: 3, newLineno: 3 },
      { kind: 'removed', content: 'export const limit = 10;\n', oldLineno: 4, newLineno: null },
      { kind: 'added', content: 'export const limit = 12;\n', oldLineno: null, newLineno: 4 },
    ] }],
  },
  { path: 'assets/logo.png', oldPath: null, binary: true, hunks: [] },
];

async function openRepo(options: { answers?: Record<string, Answer>; theme?: string; locale?: string; commits?: number; branch?: string } = {}) {
  const storage: Record<string, string> = {};
  if (options.theme) storage['quenlith:mui-theme'] = options.theme;
  if (options.locale) storage['tarnvik.locale'] = options.locale;
  const s = await open(browser, {
    storage,
    answers: { ...repoAnswers(REPO, { commits: options.commits ?? 4, refs: REFS, branch: options.branch }), ...options.answers },
  });
  await openFromStart(s);
  return s;
}

describe('history toolbar', () => {
  it('the rebase button opens the plan of HEAD\'s commits, and is disabled with its hint without a range', async () => {
    const s = await openRepo();
    const p = s.page;
    await p.getByTestId('act-rebase-plan').click();
    const rows = p.getByTestId('rebase-dialog').getByTestId('rebase-row');
    // the four loaded commits; the last has an unloaded parent to rebase onto
    await expect.poll(() => rows.count()).toBe(4);
    await p.keyboard.press('Escape');
    await s.context.close();

    // a single root commit: nothing to rebase onto
    const root = { ...commit(0), parents: [] };
    const single = repoAnswers(REPO, { commits: 1, refs: [REFS[0]] });
    (single.repo_graph as { resolve: { commits: unknown[] } }).resolve.commits = [root];
    single.repo_overview = { resolve: { gitVersion: '2.39', status: { branch: 'main', upstream: null, ahead: 0, behind: 0, files: [] }, commits: [root] } };
    const t = await open(browser, { answers: single });
    await openFromStart(t);
    const button = t.page.getByTestId('act-rebase-plan');
    await button.waitFor();
    expect(await button.isDisabled()).toBe(true);
    expect(await button.getAttribute('aria-label')).toBe('Rebase needs a linear run of local commits');
    await t.context.close();
  });

  it('the stashes button shows the count and opens the stash dialog, whose preview is the shared multi-file diff', async () => {
    const s = await openRepo({ answers: { repo_stash_list: { resolve: STASHES }, repo_stash_show: { resolve: STASH_DIFF } } });
    const p = s.page;
    const button = p.getByTestId('act-stashes');
    await expect.poll(() => button.getByTestId('act-stashes-badge').textContent().catch(() => null)).toBe('2');
    expect(await button.getAttribute('aria-label')).toBe('Stashes (2)');
    await button.click();
    const dialog = p.getByTestId('stash-dialog');
    await expect.poll(() => dialog.getByTestId('stash-row').count()).toBe(2);
    await dialog.getByTestId('stash-preview').first().click();
    const preview = dialog.getByTestId('stash-diff');
    await preview.getByTestId('multi-file-diff').waitFor();
    expect(await lastCall(s, 'repo_stash_show')).toEqual({ path: REPO, index: 0 });
    // the change summary names both files; the diff shows the changed line and the binary file as such
    expect(await preview.getByTestId('diffstat').innerText()).toContain('2 files changed');
    const diff = await preview.getByTestId('multi-file-diff').innerText();
    expect(diff).toContain('export const limit = 12;');
    expect(diff).toContain('assets/logo.png');
    expect(await p.getByTestId('simple-diff').count()).toBe(0);
    await s.context.close();
  });

  it('push without any remote opens the remotes dialog instead of pushing', async () => {
    const s = await openRepo({ answers: { repo_remotes: { resolve: [] }, ssh_keys: { resolve: [] }, repo_transport_ssh_get: { resolve: null } } });
    const p = s.page;
    await expect.poll(() => p.getByTestId('act-push').getAttribute('aria-label')).toContain('No remote yet');
    await p.getByTestId('act-push').click();
    await p.getByTestId('remotes').waitFor();
    expect(await commandsOf(s)).not.toContain('repo_push');
    await s.context.close();
  });
});

describe('branch drawer menu', () => {
  const menuItems = (s: Session) =>
    s.page.getByTestId('branch-menu').locator('[role="menuitem"]').evaluateAll((els) => els.map((e) => e.textContent));

  it('offers undo commits only on the checked-out branch, and rename and compare on every branch', async () => {
    const s = await openRepo({ answers: { repo_compare_stat: { resolve: { ahead: [commit(2)], behind: [commit(0), commit(1)], files: [] } } } });
    const p = s.page;
    await p.getByTestId('branch-main').click({ button: 'right' });
    expect(await menuItems(s)).toEqual(['Compare…', 'Force push…', 'Undo commits…', 'Copy branch name', 'Rename…', 'Delete branch']);
    await p.getByTestId('menu-undoCommits').click();
    await p.getByTestId('uncommit-dialog').waitFor();
    expect(await p.getByTestId('uncommit-dialog').innerText()).toContain('main');
    await p.keyboard.press('Escape');
    await p.getByTestId('uncommit-dialog').waitFor({ state: 'hidden' });

    await p.getByTestId('branch-develop').click({ button: 'right' });
    const items = await menuItems(s);
    expect(items).not.toContain('Undo commits…');
    expect(items).toEqual(expect.arrayContaining(['Compare…', 'Rename…']));
    await p.getByTestId('menu-rename').click();
    const rename = p.getByTestId('rename-dialog');
    await rename.waitFor();
    expect(await rename.locator('input').first().inputValue()).toBe('develop');
    await p.keyboard.press('Escape');
    await rename.waitFor({ state: 'hidden' });

    // compare opens with that branch as the compared side
    await p.getByTestId('branch-develop').click({ button: 'right' });
    await p.getByTestId('menu-compare').click();
    await p.getByTestId('compare-view').waitFor();
    await expect.poll(() => lastCall(s, 'repo_compare_stat')).toEqual({ path: REPO, base: 'main', head: 'develop' });
    expect(await p.getByTestId('compare-head').inputValue()).toBe('develop');
    await s.context.close();
  });
});

describe('commit detail and commit menu', () => {
  it('rewords HEAD from the detail; another commit\'s reword button is disabled, also when it tops the graph', async () => {
    // another branch's tip above HEAD in the graph: HEAD is the overview's first commit, not the graph's
    const commits = Array.from({ length: 4 }, (_, i) => commit(i));
    const other = { ...commit(0x50, 'Other branch tip'), parents: [commits[1].oid] };
    const answers = repoAnswers(REPO, { commits: 4, refs: [...REFS, localRef('other', other.oid)] });
    const graph = (answers.repo_graph as { resolve: { commits: unknown[]; layout: { commits: unknown[] } } }).resolve;
    graph.commits = [other, ...commits];
    graph.layout.commits = graph.commits.map((c, i) => ({ oid: (c as { oid: string }).oid, row: i, lane: 0 }));
    answers.repo_commit_diff_stat = { resolve: { files: [] } };
    answers.repo_reword = { resolve: { label: 'Reworded commit', action: { kind: 'restoreHead', oid: commits[0].oid, keep_changes: true }, undoable: true } };
    const s = await open(browser, { answers });
    await openFromStart(s);
    const p = s.page;
    const rewordButton = () => p.getByRole('button', { name: /Reword commit message|Only the latest commit can be reworded/ });

    await p.getByTestId('commit-row').filter({ hasText: 'Other branch tip' }).click();
    await rewordButton().waitFor();
    expect(await rewordButton().isDisabled()).toBe(true);
    await p.keyboard.press('Escape');
    await p.getByTestId('commit-detail').waitFor({ state: 'hidden' });

    await p.getByTestId('commit-row').filter({ hasText: 'Commit 0' }).click();
    await expect.poll(() => rewordButton().isDisabled()).toBe(false);
    await shot(p, 'wiring-detail-light');
    await rewordButton().click();
    const text = p.getByTestId('reword-text');
    await text.waitFor();
    expect(await text.inputValue()).toBe('Commit 0\n');
    await text.fill('Clearer subject');
    await p.getByTestId('reword-save').click();
    await expect.poll(() => lastCall(s, 'repo_reword')).toEqual({ path: REPO, message: 'Clearer subject' });
    await s.context.close();
  });

  it.each([
    ['on a branch, HEAD', 'main', 0, ['View commit changes', 'Reword message…', 'Create tag here…', 'Focus this commit']],
    ['on a branch, below HEAD', 'main', 2, ['View commit changes', 'Create tag here…', 'Cherry-pick onto main', 'Rebase commits after here…', 'Focus this commit']],
    ['detached, below HEAD: no cherry-pick', null, 2, ['View commit changes', 'Create tag here…', 'Rebase commits after here…', 'Focus this commit']],
  ] as const)('commit menu %s', async (_, branch, row, want) => {
    const answers = repoAnswers(REPO, { commits: 4, refs: REFS });
    const status = { branch, upstream: null, ahead: 0, behind: 0, files: [] };
    answers.repo_status = { resolve: status };
    answers.repo_overview = { resolve: { gitVersion: '2.39', status, commits: Array.from({ length: 4 }, (_, i) => commit(i)) } };
    const s = await open(browser, { answers });
    await openFromStart(s);
    await s.page.getByTestId('commit-row').nth(row).click({ button: 'right' });
    const menu = s.page.getByTestId('commit-menu');
    await menu.waitFor();
    expect(await menu.getByRole('menuitem').allTextContents()).toEqual(want);
    await s.context.close();
  });
});

describe('merge into a branch that is not checked out', () => {
  const undoSteps = (target: string, before: string, back: string) => ({
    kind: 'sequence',
    steps: [
      { kind: 'checkoutRef', name: target },
      { kind: 'restoreHead', oid: before, keep_changes: false },
      { kind: 'checkoutRef', name: back },
    ],
  });

  it('reads the target\'s tip right before merging and Undo puts it back, then returns to the branch', async () => {
    const s = await openRepo({
      answers: {
        repo_ref_oid: { resolve: OID('d') },
        repo_merge_into: { resolve: { kind: 'merged', merge_commit: OID('9') } },
        repo_undo: { resolve: null },
      },
    });
    const p = s.page;
    await p.getByTestId('branch-develop').click({ button: 'right' });
    await p.getByTestId('branch-menu').getByText('Merge main into develop').click();
    await expect.poll(() => lastCall(s, 'repo_merge_into')).toEqual({ path: REPO, target: 'develop', source: 'main' });
    const cmds = await commandsOf(s);
    const merged = cmds.lastIndexOf('repo_merge_into');
    expect(cmds.slice(0, merged).lastIndexOf('repo_ref_oid')).toBeGreaterThan(-1);
    expect(await lastCall(s, 'repo_ref_oid')).toEqual({ path: REPO, rev: 'refs/heads/develop' });
    await p.getByTestId('toast').getByRole('button', { name: 'Undo' }).click();
    await expect.poll(async () => (await lastCall(s, 'repo_undo'))?.action).toEqual(undoSteps('develop', OID('d'), 'main'));
    await s.context.close();
  });

  it.each([
    ['detached: Undo checks the commit out again', null, 'develop', 'main', OID('d'), undoSteps('main', OID('d'), OID('e'))],
    ['a target whose tip cannot be read: no undo point', 'main', 'main', 'develop', null, null],
  ] as const)('dragged in the graph — %s', async (_, branch, source, target, tip, undo) => {
    const answers = repoAnswers(REPO, { commits: 4, refs: REFS });
    const status = { branch, upstream: null, ahead: 0, behind: 0, files: [] };
    answers.repo_status = { resolve: status };
    answers.repo_overview = { resolve: { gitVersion: '2.39', status, commits: [commit(0), commit(1)] } };
    Object.assign(answers, {
      repo_ref_oid: { resolve: tip },
      repo_merge_preview_into: { resolve: { clean: true, conflicts: [], changes: true } },
      repo_merge_into: { resolve: { kind: 'merged', merge_commit: OID('9') } },
      repo_undo: { resolve: null },
    });
    const s = await open(browser, { answers });
    await openFromStart(s);
    const p = s.page;
    const chip = (name: string) => p.locator(`[data-testid="ref-chip"][data-ref="refs/heads/${name}"]`);
    await chip(source).dragTo(chip(target));
    await p.getByTestId('drag-merge').click();
    await expect.poll(() => lastCall(s, 'repo_merge_into')).toEqual({ path: REPO, target, source });
    await expect.poll(() => toastText(s)).toBe(`Merged into ${target}`);
    const undoButton = p.getByTestId('toast').getByRole('button', { name: 'Undo' });
    if (!undo) {
      expect(await undoButton.count()).toBe(0);
    } else {
      await undoButton.click();
      await expect.poll(async () => (await lastCall(s, 'repo_undo'))?.action).toEqual(undo);
    }
    await s.context.close();
  });

  it('dragging a chip in the graph onto another merges the dragged branch into the one dropped on', async () => {
    const s = await openRepo({ answers: { repo_merge_preview_into: { resolve: { clean: true, conflicts: [], changes: true } }, repo_merge_into: { resolve: { kind: 'merged', merge_commit: OID('9') } } } });
    const p = s.page;
    const chip = (name: string) => p.locator(`[data-testid="ref-chip"][data-ref="refs/heads/${name}"]`);
    await chip('develop').dragTo(chip('main'));
    const merge = p.getByTestId('drag-merge');
    await merge.waitFor();
    expect(await merge.textContent()).toBe('Merge develop into main');
    await merge.click();
    await expect.poll(() => lastCall(s, 'repo_merge_into')).toEqual({ path: REPO, target: 'main', source: 'develop' });
    await s.context.close();
  });
});

describe('screenshots', () => {
  it.each([
    ['light', 'foundation', 'en'],
    ['dark', 'nord', 'en'],
    ['zh', 'foundation', 'zh-Hans'],
  ])('toolbar, branch menu and stash preview against the demo back end — %s', async (name, theme, locale) => {
    const s = await open(browser, { demo: true, storage: { 'quenlith:mui-theme': theme, 'tarnvik.locale': locale } });
    const p = s.page;
    await p.getByTestId('welcome-open').click();
    await p.getByTestId('welcome-path').fill('~/demo/tarnvik');
    await p.getByTestId('welcome-path').press('Enter');
    await p.getByTestId('act-stashes-badge').waitFor();
    await p.getByTestId('act-rebase-plan').hover();
    await p.getByRole('tooltip').waitFor();
    await shot(p, `wiring-toolbar-${name}`);
    await p.mouse.move(600, 500);
    await p.getByTestId('branch-main').click({ button: 'right' });
    await p.getByTestId('branch-menu').waitFor();
    await p.waitForTimeout(400);
    await shot(p, `wiring-branch-menu-${name}`);
    await p.keyboard.press('Escape');
    await p.getByTestId('act-stashes').click();
    await p.getByTestId('stash-preview').first().click();
    await p.getByTestId('stash-diff').getByTestId('multi-file-diff').waitFor();
    await shot(p, `wiring-stash-${name}`);
    await s.context.close();
  });
});
