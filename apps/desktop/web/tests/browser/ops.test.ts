// The commit and branch operation dialogs against a scripted shell: the rebase plan editor with its
// undo point, reword, cherry-pick, rename and undo commits; screenshots in light, dark and Chinese.
import { describe, expect, it } from 'vitest';
import { OID, commit, openFromStart, repoAnswers } from './fixtures';
import { open, shot, type Session, useBrowser } from './harness';

const browser = useBrowser();

const REPO = '/tmp/ops-repo';
const lastCall = async (s: Session, command: string) => (await s.calls()).filter((c) => c.command === command).at(-1);
const commandsOf = async (s: Session) => (await s.calls()).map((c) => c.command ?? c.shell);
const toastText = (s: Session) => s.page.getByTestId('toast-text').textContent();

async function openRepo(options: { theme?: string; locale?: string; answers?: Record<string, unknown>; branch?: string; commits?: number; files?: { path: string; index: string; worktree: string }[]; storage?: Record<string, string> } = {}) {
  const storage: Record<string, string> = { ...options.storage };
  if (options.theme) storage['quenlith:mui-theme'] = options.theme;
  if (options.locale) storage['tarnvik.locale'] = options.locale;
  const s = await open(browser, {
    storage,
    answers: { ...repoAnswers(REPO, { branch: options.branch, commits: options.commits ?? 4, files: options.files }), ...(options.answers as Record<string, never>) },
  });
  await openFromStart(s);
  return s;
}

async function moreMenu(s: Session, testId: string) {
  await s.page.getByTestId('act-more').click();
  await s.page.getByTestId(testId).click();
}

describe('rebase plan editor', () => {
  it('edits the plan, runs it with HEAD read just before, and Undo restores that HEAD', async () => {
    const s = await openRepo({ answers: { repo_rebase: { resolve: { kind: 'completed', new_head: OID('9') } } } });
    const p = s.page;
    await moreMenu(s, 'act-rebase');
    const dialog = p.getByTestId('rebase-dialog');
    await dialog.waitFor();
    const rows = dialog.getByTestId('rebase-row');
    // the four loaded commits, oldest first; unchanged cannot run
    expect(await rows.count()).toBe(4);
    expect(await rows.first().innerText()).toContain('Commit 3');
    expect(await p.getByTestId('rebase-error').innerText()).toBe('Change an action or reorder to rebase.');
    expect(await p.getByTestId('rebase-execute').isDisabled()).toBe(true);
    // a squash on the top row has nothing to fold into
    await rows.nth(0).getByTestId('action-squash').click();
    expect(await p.getByTestId('rebase-error').innerText()).toBe('The first commit can\'t be a fixup or squash — nothing to combine into.');
    await rows.nth(0).getByTestId('action-reword').click();
    await rows.nth(0).getByTestId('rebase-message').fill('');
    expect(await p.getByTestId('rebase-error').innerText()).toBe('Reword needs a non-empty message.');
    await rows.nth(0).getByTestId('rebase-message').fill('Reworded first ');
    await rows.nth(2).getByTestId('action-squash').click();
    await rows.nth(2).getByTestId('rebase-message').fill('Commit 1 and 2');
    await rows.nth(3).getByTestId('action-drop').click();
    // Alt+ArrowUp on a handle moves that row up
    await rows.nth(3).getByRole('button', { name: 'Drag to reorder' }).press('Alt+ArrowUp');
    expect(await rows.nth(2).innerText()).toContain('Commit 0');
    expect(await dialog.innerText()).toContain('2 commits after rebase');
    await shot(p, 'rebase-light');

    await p.getByTestId('rebase-execute').click();
    await expect.poll(() => toastText(s)).toBe('Rebased 3 commits');
    const cmds = await commandsOf(s);
    const ran = cmds.lastIndexOf('repo_rebase');
    expect(cmds.slice(0, ran).lastIndexOf('repo_head_oid')).toBe(ran - 1);
    expect((await lastCall(s, 'repo_rebase'))?.args.plan).toEqual({
      onto: commit(4).oid,
      steps: [
        { oid: commit(3).oid, action: 'reword', newMessage: 'Reworded first ' },
        { oid: commit(2).oid, action: 'pick', newMessage: null },
        { oid: commit(0).oid, action: 'drop', newMessage: null },
        { oid: commit(1).oid, action: 'squash', newMessage: 'Commit 1 and 2' },
      ],
    });
    await p.getByTestId('toast').getByRole('button', { name: 'Undo' }).click();
    await expect.poll(async () => (await lastCall(s, 'repo_undo'))?.args.action).toEqual({ kind: 'restoreHead', oid: OID('e'), keep_changes: false });
    await s.context.close();
  });

  it('starts from HEAD even when another branch tops the graph, and from a chosen commit', async () => {
    const commits = Array.from({ length: 4 }, (_, i) => commit(i));
    const other = { ...commit(0x50, 'Other branch tip'), parents: [commits[1].oid] };
    const graph = {
      defaultBranch: 'main', baseBranch: 'main', commits: [other, ...commits],
      refs: [{ name: 'refs/heads/main', kind: 'local_branch', target: commits[0].oid, symbolicTarget: null, upstream: null, ahead: 0, behind: 0, upstreamGone: false, merged: false }],
      layout: { commits: [other, ...commits].map((c, i) => ({ oid: c.oid, row: i, lane: 0 })), edges: [], laneCount: 1, foldable: [] },
      omittedBranches: [], strandedTips: [],
    };
    const s = await openRepo({ answers: { repo_graph: { resolve: graph } } });
    const p = s.page;
    await moreMenu(s, 'act-rebase');
    const rows = p.getByTestId('rebase-dialog').getByTestId('rebase-row');
    await rows.first().waitFor();
    expect(await rows.allInnerTexts()).toEqual(expect.arrayContaining([expect.stringContaining('Commit 0')]));
    expect((await rows.allInnerTexts()).some((t) => t.includes('Other branch tip'))).toBe(false);
    await p.keyboard.press('Escape');
    // from the commit menu of Commit 2: the two commits above it
    await p.getByTestId('commit-row').filter({ hasText: 'Commit 2' }).click({ button: 'right' });
    await p.getByTestId('menu-rebase-here').click();
    await expect.poll(() => rows.count()).toBe(2);
    await s.context.close();
  });
});

describe('commit and branch dialogs', () => {
  it('rewords HEAD from the commit menu, saving only a changed, trimmed message', async () => {
    const s = await openRepo({ answers: { repo_reword: { resolve: { label: 'Reworded', action: { kind: 'none' }, undoable: false } } } });
    const p = s.page;
    await p.getByTestId('commit-row').first().click({ button: 'right' });
    await p.getByTestId('menu-reword').click();
    const text = p.getByTestId('reword-text');
    await text.waitFor();
    expect(await text.inputValue()).toBe('Commit 0\n');
    expect(await p.getByTestId('reword-save').isDisabled()).toBe(true);
    await text.fill('  Better subject\n\nBody  ');
    await text.press('Control+Enter');
    await expect.poll(async () => (await lastCall(s, 'repo_reword'))?.args.message).toBe('Better subject\n\nBody');
    await s.context.close();
  });

  it('cherry-picks another commit with origin recorded; a conflict says so', async () => {
    const s = await openRepo({ answers: { repo_cherry_pick_opts: { resolve: [{ kind: 'conflicts', files: ['a.txt', 'b.txt'] }, null] } } });
    const p = s.page;
    await p.getByTestId('commit-row').nth(2).click({ button: 'right' });
    await p.getByTestId('menu-cherry-pick').click();
    const dialog = p.getByTestId('cherry-dialog');
    expect(await dialog.innerText()).toContain('Apply this commit onto main:');
    expect(await p.getByTestId('cherry-origin').isChecked()).toBe(true);
    await p.getByTestId('cherry-nocommit').check();
    await shot(p, 'cherry-light');
    await p.getByTestId('cherry-apply').click();
    await expect.poll(() => toastText(s)).toBe('Cherry-pick paused — 2 files have conflicts');
    expect((await lastCall(s, 'repo_cherry_pick_opts'))?.args).toMatchObject({ oid: commit(2).oid, recordOrigin: true, noCommit: true });
    await s.context.close();
  });

  it('renames the current branch only to a valid, free name', async () => {
    const s = await openRepo({ answers: { repo_rename_branch: { resolve: { label: 'Renamed', action: { kind: 'renameBranch', from: 'trunk', to: 'main' }, undoable: true } } } });
    const p = s.page;
    await moreMenu(s, 'act-rename');
    const input = p.getByTestId('rename-input');
    const dialog = p.getByTestId('rename-dialog');
    for (const [text, hint] of [['other', 'A branch with that name already exists.'], ['a b', 'No spaces or the characters ~ ^ : ? * [ \\'], ['x.lock', 'Not a valid branch name.'], ['trunk', 'Looks good.']]) {
      await input.fill(text);
      expect(await dialog.innerText()).toContain(hint);
    }
    await input.press('Enter');
    await expect.poll(async () => (await lastCall(s, 'repo_rename_branch'))?.args).toMatchObject({ old: 'main', newName: 'trunk' });
    await s.context.close();
  });

  it('undoes commits back to the first parent of the oldest chosen, with base and pushed badges', async () => {
    const s = await openRepo({
      branch: 'feature',
      answers: {
        repo_fork_base: { resolve: 'main' },
        repo_compare_stat: { resolve: { ahead: [commit(0), commit(1)], behind: [], files: [] } },
        repo_uncommit: { resolve: { label: 'Undid', action: { kind: 'restoreHead', oid: commit(0).oid, keep_changes: true }, undoable: true } },
      },
    });
    const p = s.page;
    await moreMenu(s, 'act-uncommit');
    const dialog = p.getByTestId('uncommit-dialog');
    await dialog.getByText('on main').first().waitFor();
    expect(await p.getByTestId('uncommit-action').innerText()).toBe('Undo 1 commit');
    await p.getByTestId('uncommit-row').nth(2).click();
    expect(await dialog.innerText()).toContain('1 of these came from main, not this branch.');
    await shot(p, 'uncommit-light');
    await p.getByTestId('uncommit-action').click();
    await expect.poll(async () => (await lastCall(s, 'repo_uncommit'))?.args.to).toBe(commit(3).oid);
    expect((await lastCall(s, 'repo_compare_stat'))?.args).toMatchObject({ base: 'main', head: 'feature' });
    await s.context.close();
  });

  it.each([
    ['dark', 'nord', 'en'],
    ['zh', 'foundation', 'zh-Hans'],
  ])('rebase editor looks right in %s', async (name, theme, locale) => {
    const s = await openRepo({ theme, locale });
    await moreMenu(s, 'act-rebase');
    const rows = s.page.getByTestId('rebase-row');
    await rows.nth(1).getByTestId('action-fixup').click();
    await rows.nth(3).getByTestId('action-drop').click();
    await shot(s.page, `rebase-${name}`);
    await s.context.close();
  });
});

describe('tag, bisect and stash dialogs', () => {
  it('tags: a blank target is HEAD and spaces make a lightweight tag; a failed creation still clears the form', async () => {
    const tags = [{ name: 'v1.0.0', annotated: true, target: commit(1).oid, date: 1797400000, tagger: 'Ann', subject: 'First release' }];
    const s = await openRepo({ answers: { repo_tags: { resolve: tags } } });
    const p = s.page;
    await moreMenu(s, 'act-tags-dialog');
    const dialog = p.getByTestId('tags-dialog');
    await dialog.getByTestId('tag-row').waitFor();
    expect(await dialog.innerText()).toContain('annotated');
    await p.getByTestId('tags-new').click();
    await p.getByTestId('tag-name').fill(' v1.1.0 ');
    await p.getByTestId('tag-target').fill('  ');
    await p.getByTestId('tag-message').fill('   ');
    await shot(p, 'tags-light');
    await p.getByTestId('tag-name').press('Enter');
    await expect.poll(async () => (await lastCall(s, 'repo_create_tag'))?.args).toMatchObject({ name: 'v1.1.0', target: 'HEAD', message: '' });
    await s.answer('repo_create_tag', { reject: 'tag v1.2.0 already exists' });
    await p.getByTestId('tags-new').click();
    await p.getByTestId('tag-name').fill('v1.2.0');
    await p.getByTestId('tag-create').click();
    await dialog.getByText('tag v1.2.0 already exists').waitFor();
    expect(await p.getByTestId('tag-name').count()).toBe(0);
    await s.context.close();
  });

  it('bisect: unknown revisions count as 0; Stop closes the dialog even when the reset fails', async () => {
    const testing = { active: true, current: commit(2).oid, currentSummary: 'Commit 2', revsLeft: null, stepsLeft: 3, badCommit: '', badSummary: '' };
    const s = await openRepo({ answers: { repo_bisect_status: { resolve: testing }, repo_bisect_reset: { reject: 'reset failed' } } });
    const p = s.page;
    await moreMenu(s, 'act-bisect-dialog');
    expect(await p.getByTestId('bisect-remaining').innerText()).toBe('0 revisions left · roughly 3 steps');
    await s.answer('repo_bisect_mark', { resolve: { ...testing, badCommit: commit(3).oid, badSummary: 'Commit 3' } });
    await p.getByTestId('bisect-bad-btn').click();
    await p.getByTestId('bisect-found').waitFor();
    expect((await lastCall(s, 'repo_bisect_mark'))?.args.bad).toBe(true);
    await shot(p, 'bisect-light');
    await p.getByTestId('bisect-done').click();
    await p.getByTestId('bisect-dialog').waitFor({ state: 'detached' });
    await s.context.close();
  });

  it('bisect: starts from a good and a bad commit', async () => {
    const idle = { active: false, current: '', currentSummary: '', revsLeft: null, stepsLeft: null, badCommit: '', badSummary: '' };
    const s = await openRepo({ answers: { repo_bisect_status: { resolve: idle }, repo_bisect_start: { resolve: { ...idle, active: true, current: commit(2).oid, currentSummary: 'Commit 2', revsLeft: 3, stepsLeft: 2 } } } });
    const p = s.page;
    await moreMenu(s, 'act-bisect-dialog');
    expect(await p.getByTestId('bisect-start').isDisabled()).toBe(true);
    await p.getByTestId('bisect-good').fill(' v1.0 ');
    await p.getByTestId('bisect-good').press('Enter');
    await p.getByTestId('bisect-testing').waitFor();
    expect((await lastCall(s, 'repo_bisect_start'))?.args).toMatchObject({ good: 'v1.0', bad: 'HEAD' });
    await s.context.close();
  });

  it('stash: apply refreshes the repository, drop asks and does not; an empty stash previews as such', async () => {
    const s = await openRepo({
      answers: {
        repo_stash_list: { resolve: [{ id: 'stash@{0}', summary: 'WIP on main: tweak' }, { id: 'stash@{1}', summary: 'On main: older' }] },
        repo_stash_show: { resolve: [] },
      },
    });
    const p = s.page;
    await moreMenu(s, 'act-stash-dialog');
    const rows = p.getByTestId('stash-row');
    await rows.first().waitFor();
    expect(await p.getByTestId('stash-create').isDisabled()).toBe(true);
    await rows.nth(1).getByTestId('stash-preview').click();
    await p.getByText('This stash has no changes to show.').waitFor();
    await shot(p, 'stash-light');
    const graphCalls = async () => (await commandsOf(s)).filter((c) => c === 'repo_graph').length;
    const before = await graphCalls();
    await rows.nth(1).getByTestId('stash-apply').click();
    await expect.poll(graphCalls).toBeGreaterThan(before);
    expect((await lastCall(s, 'repo_stash_apply'))?.args.index).toBe(1);
    const afterApply = await graphCalls();
    await rows.nth(1).getByTestId('stash-drop').click();
    await p.getByTestId('confirm-dialog').getByText('Drop stash@{1}? This can\'t be undone.').waitFor();
    await p.getByTestId('confirm-dialog').getByRole('button', { name: 'Drop' }).click();
    await expect.poll(async () => (await lastCall(s, 'repo_stash_drop'))?.args.index).toBe(1);
    await p.waitForTimeout(300);
    expect(await graphCalls()).toBe(afterApply);
    await s.context.close();
  });
});

describe('reflog', () => {
  const reflog = [0, 1, 2].map((i) => ({ oid: commit(i).oid, selector: `HEAD@{${i}}`, message: `commit: Commit ${i}`, time: 1797400000 - i * 60, kind: 'commit' }));
  const quiet = { 'tarnvik.settings': '{"confirmDestructive":false}' };

  it('with confirmations off and changes present, a restore still asks, and a refusal says why', async () => {
    const s = await openRepo({
      storage: quiet,
      files: [{ path: 'a.txt', index: 'unmodified', worktree: 'modified' }],
      answers: { repo_reflog: { resolve: reflog }, repo_reflog_restore: { reject: { code: 'git_failed', message: 'undo_dirty: you have uncommitted changes to tracked files; commit or stash them before restoring' } } },
    });
    const p = s.page;
    await moreMenu(s, 'act-reflog-dialog');
    const rows = p.getByTestId('reflog-row');
    await rows.first().waitFor();
    expect(await rows.first().getByTestId('reflog-restore').count()).toBe(0);
    await shot(p, 'reflog-light');
    await rows.nth(2).hover();
    await rows.nth(2).getByTestId('reflog-restore').click();
    const ask = p.getByTestId('confirm-dialog');
    await ask.getByText('Restore HEAD to “commit: Commit 2”?', { exact: false }).waitFor();
    await ask.getByRole('button', { name: 'Restore' }).click();
    await expect.poll(() => toastText(s)).toContain('Restore refused: you have uncommitted changes to tracked files.');
    expect((await lastCall(s, 'repo_reflog_restore'))?.args.oid).toBe(commit(2).oid);
    await s.context.close();
  });

  it('with confirmations off and a clean tree, restores at once and can be undone', async () => {
    const s = await openRepo({
      storage: quiet,
      answers: {
        repo_reflog: { resolve: reflog },
        repo_reflog_restore: { resolve: { label: 'Restored to 0000000', key: 'undo.label.restoredTo', args: { short: '0000000' }, action: { kind: 'restoreHead', oid: commit(0).oid, keep_changes: false }, undoable: true } },
      },
    });
    const p = s.page;
    await moreMenu(s, 'act-reflog-dialog');
    const rows = p.getByTestId('reflog-row');
    await rows.nth(1).hover();
    await rows.nth(1).getByTestId('reflog-restore').click();
    await expect.poll(async () => (await lastCall(s, 'repo_reflog_restore'))?.args.oid).toBe(commit(1).oid);
    expect(await p.getByTestId('confirm-dialog').count()).toBe(0);
    await p.getByTestId('toast').getByRole('button', { name: 'Undo' }).waitFor();
    await s.context.close();
  });
});

describe('history tools', () => {
  const blameLines = (n: number) =>
    Array.from({ length: n }, (_, i) => ({
      oid: i === 2 ? '0'.repeat(40) : commit(i < 2 ? 1 : 2).oid, lineNo: i + 1, author: 'Ann', authorTime: i < 2 ? 1797000000 : 1797400000,
      summary: i < 2 ? 'Older change' : 'Newer change', content: `line ${i + 1}`,
    }));

  it('blame asks for the picked file relative to the repository and groups runs; uncommitted lines are marked', async () => {
    const s = await openRepo({ answers: { 'dialog:open': { resolve: `${REPO}/src/a.ts` }, repo_blame: { resolve: blameLines(6) }, repo_commit_diff_stat: { resolve: { base: '', files: [] } } } });
    const p = s.page;
    await s.answer('dialog:open', { resolve: `${REPO}/src/a.ts` });
    await moreMenu(s, 'act-blame');
    const view = p.getByTestId('blame-view');
    await view.getByTestId('blame-row').first().waitFor();
    expect((await lastCall(s, 'repo_blame'))?.args).toMatchObject({ path: REPO, file: 'src/a.ts' });
    expect(await view.getByTestId('blame-row').count()).toBe(6);
    expect(await view.innerText()).toContain('Uncommitted');
    expect(await view.innerText()).toContain('6 lines');
    // one tooltip for every run: the hovered run's commit, gone when the pointer leaves the bars
    const bars = view.locator('.bl-bar');
    expect(await bars.count()).toBe(3);
    await bars.nth(0).hover();
    const tip = p.getByRole('tooltip');
    await expect.poll(() => tip.textContent()).toMatch(/^Older changeAnn · /);
    await bars.nth(1).hover();
    await expect.poll(() => tip.textContent()).toBe('Uncommitted');
    await bars.nth(2).hover();
    await expect.poll(() => tip.textContent()).toMatch(/^Newer changeAnn · /);
    await view.getByText('line 5', { exact: true }).hover();
    await tip.waitFor({ state: 'detached' });
    // age heat: the older run's bar is the faintest, the newest fully coloured, the uncommitted one the divider's
    const colours = await bars.evaluateAll((els) => els.map((e) => getComputedStyle(e).borderLeftColor));
    expect(colours[0]).toMatch(/^rgba\(\d+, \d+, \d+, 0\.25\)$/);
    expect(colours[2]).toBe(colours[0].replace(/^rgba\((.*), 0\.25\)$/, 'rgb($1)'));
    expect(colours[1]).not.toContain(colours[0].slice(5, -6));
    await shot(p, 'blame-light');
    await view.getByTestId('blame-row').first().click();
    await view.waitFor({ state: 'detached' });
    // a commit of the loaded graph opens in the commit detail
    await expect.poll(() => p.getByTestId('commit-title').textContent()).toBe('Commit 1');
    await s.context.close();
  });

  it('a blame of 20,000 lines draws only the rows in view', async () => {
    // runs of 100 lines from two commits in turn
    const lines = blameLines(20000).map((l, i) => ({ ...l, oid: commit(1 + (Math.floor(i / 100) % 2)).oid, authorTime: 1797000000 + (Math.floor(i / 100) % 2) }));
    const s = await openRepo({ answers: { repo_blame: { resolve: lines }, repo_commit_diff_stat: { resolve: { base: '', files: [] } } } });
    const p = s.page;
    await s.answer('dialog:open', { resolve: `${REPO}/big.txt` });
    await moreMenu(s, 'act-blame');
    await p.getByTestId('blame-row').first().waitFor();
    expect(await p.getByTestId('blame-row').count()).toBeLessThan(200);
    // the first screen is drawn before the rest of the file is shaped; then the list takes its whole height
    // (200 run starts, each 6 px taller than the other rows)
    await expect.poll(() => p.locator('.bl-rows').evaluate((el) => el.getBoundingClientRect().height)).toBe(20000 * 26 + 200 * 6);
    // rows reused as the list scrolls down and back up stay in line order in the page (selection and copying
    // follow it), one row per line of the window
    const body = p.getByTestId('blame-body');
    for (const y of [300, 700, 2600, 2500, 90000, 89000, 40]) {
      await body.evaluate((el, top) => { el.scrollTop = top; }, y);
      await p.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const numbers = await p.getByTestId('blame-row').evaluateAll((rows) => rows.map((r) => Number(r.querySelector('.bl-no')!.textContent)));
      expect(numbers.length).toBeGreaterThan(20);
      expect(numbers, `at ${y}`).toEqual(numbers.map((_, i) => numbers[0] + i));
      expect(numbers[0] * 26).toBeLessThanOrEqual(y + 26 * 9);
    }
    await p.getByTestId('blame-body').evaluate((el) => { el.scrollTop = el.scrollHeight; });
    await p.getByTestId('blame-view').getByText('line 20000', { exact: true }).waitFor();
    // the rows take the pointer once the first screen is painted: a click opens the line's commit
    await p.getByTestId('blame-view').getByText('line 20000', { exact: true }).click();
    await p.getByTestId('blame-view').waitFor({ state: 'detached' });
    await s.context.close();
  });

  it('while the blame loads it shows only its loading text, and a window resized meanwhile loses nothing', async () => {
    const s = await openRepo({ answers: { repo_blame: { hang: true }, repo_commit_diff_stat: { resolve: { base: '', files: [] } } } });
    const p = s.page;
    const errors: Error[] = [];
    p.on('pageerror', (e) => errors.push(e));
    await s.answer('dialog:open', { resolve: `${REPO}/src/a.ts` });
    await moreMenu(s, 'act-blame');
    const view = p.getByTestId('blame-view');
    await view.getByText('Loading blame…').waitFor();
    await p.setViewportSize({ width: 1100, height: 640 });
    await p.getByTestId('blame-body').evaluate((el) => el.dispatchEvent(new Event('scroll')));
    await p.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    expect(await view.getByTestId('blame-row').count()).toBe(0);
    expect((await p.getByTestId('blame-body').innerText()).trim()).toBe('Loading blame…');
    expect(errors).toEqual([]);
    // the next load answers: its rows only, nothing left of what was drawn while loading
    await s.answer('repo_blame', { resolve: blameLines(6) });
    await p.locator('body').press('Escape');
    await view.waitFor({ state: 'detached' });
    await moreMenu(s, 'act-blame');
    await view.getByTestId('blame-row').first().waitFor();
    expect(await view.getByTestId('blame-row').count()).toBe(6);
    const shown = await p.getByTestId('blame-body').innerText();
    expect(shown).toContain('line 6');
    expect(shown).not.toMatch(/[ř中]|Loading/);
    await s.context.close();
  });

  it.each([
    ['light', undefined, undefined],
    ['dark', 'nord', 'en'],
    ['zh', 'foundation', 'zh-Hans'],
  ])('insights show totals, activity bars and contributors (%s)', async (name, theme, locale) => {
    const insights = {
      totalCommits: 1234, contributorCount: 2, branchCount: 3, tagCount: 1, firstCommit: 1760000000, lastCommit: 1797400000,
      contributors: [{ name: 'Ingrid Solberg', email: 'i@x', commits: 800 }, { name: '李娜', email: 'l@x', commits: 434 }],
      activity: Array.from({ length: 12 }, (_, i) => ({ start: 1760000000 + i * 3000000, commits: [5, 0, 9, 14, 3, 7, 0, 12, 8, 4, 10, 6][i] })),
    };
    const s = await openRepo({ theme, locale, answers: { repo_insights: { resolve: insights } } });
    await moreMenu(s, 'act-insights-dialog');
    const dialog = s.page.getByTestId('insights-dialog');
    await dialog.getByTestId('insights-bars').waitFor();
    expect(await dialog.getByTestId('insights-tile').count()).toBe(5);
    // the bars and contributors are drawn once the tiles are painted
    await expect.poll(() => dialog.getByTestId('insights-bars').locator('> *').count()).toBe(12);
    expect(await dialog.locator('.in-person').count()).toBe(2);
    if (name === 'light') expect(await dialog.innerText()).toContain('1,234');
    // every tile's value, the first commit's date included, stays on one line and is not cut
    const lines = await dialog.getByTestId('insights-tile').evaluateAll((tiles) => tiles.map((t) => {
      const value = t.lastElementChild as HTMLElement;
      const range = document.createRange();
      range.selectNodeContents(value);
      return { text: value.textContent, lines: new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size, cut: value.scrollWidth > value.clientWidth };
    }));
    expect(lines.filter((l) => l.lines !== 1 || l.cut)).toEqual([]);
    await shot(s.page, `insights-${name}`);
    // the bars share one tooltip: the hovered bucket's start and its commits
    await dialog.getByTestId('insights-bars').locator('> *').nth(3).hover();
    await expect.poll(() => s.page.getByRole('tooltip').textContent()).toContain(' · 14 ');
    await s.context.close();
  });
});

describe('compare view', () => {
  it('opens on the current branch against the base, lists both sides and the files, shows a diff, and swaps', async () => {
    const stat = {
      ahead: [commit(0), commit(1)], behind: [commit(7)],
      files: [
        { path: 'src/app/AppRoot.tsx', oldPath: null, status: 'modified', added: 12, deleted: 3, binary: false },
        { path: 'docs/new.md', oldPath: null, status: 'added', added: 5, deleted: 0, binary: false },
      ],
    };
    const diff = [{ path: 'src/app/AppRoot.tsx', oldPath: null, binary: false, hunks: [{ oldStart: 1, oldCount: 1, newStart: 1, newCount: 2, header: '', lines: [
      { kind: 'removed', content: 'old line', oldLineno: 1, newLineno: null },
      { kind: 'added', content: 'new line', oldLineno: null, newLineno: 1 },
    ] }] }];
    const s = await openRepo({ branch: 'feature', answers: { repo_fork_base: { resolve: null }, repo_compare_stat: { resolve: stat }, repo_diff_files: { resolve: diff } } });
    const p = s.page;
    await moreMenu(s, 'act-compare-dialog');
    const view = p.getByTestId('compare-view');
    await view.getByTestId('compare-summary').waitFor();
    expect((await lastCall(s, 'repo_compare_stat'))?.args).toMatchObject({ base: 'main', head: 'feature' });
    const summary = await view.getByTestId('compare-summary').innerText();
    expect(summary).toContain('2 ahead');
    expect(summary).toContain('1 behind');
    expect(summary).toContain('+17');
    expect(await view.getByTestId('compare-file').count()).toBe(2);
    await view.getByTestId('compare-file').filter({ hasText: 'AppRoot.tsx' }).click();
    await view.getByText('new line').waitFor();
    await shot(p, 'compare-light');
    await view.getByTestId('compare-swap').click();
    await expect.poll(async () => (await lastCall(s, 'repo_compare_stat'))?.args).toMatchObject({ base: 'feature', head: 'main' });
    await view.getByTestId('compare-back').click();
    await view.waitFor({ state: 'detached' });
    await s.context.close();
  });
});

describe('palette entries', () => {
  it('open the operation dialogs: the rebase entry exists with a range, and Tags opens the tag manager', async () => {
    const s = await openRepo({ answers: { repo_tags: { resolve: [] } } });
    const p = s.page;
    await p.keyboard.press('Control+k');
    await p.getByTestId('command-palette').waitFor();
    await p.getByTestId('palette-input').fill('Rebase');
    expect((await p.getByTestId('palette-row').allTextContents()).some((t) => t.startsWith('Rebase'))).toBe(true);
    await p.getByTestId('palette-input').fill('Tags');
    await p.keyboard.press('Enter');
    await p.getByTestId('tags-dialog').getByText('This repository has no tags yet.').waitFor();
    await s.context.close();
  });
});
