// Toasts from git actions in the workspace: timing, classified failures, Undo, Restore, the watchdog.
import { describe, expect, it } from 'vitest';
import { OID, openFromStart, repoAnswers } from './fixtures';
import { open, shot, stepUntil, useBrowser } from './harness';

const PUSH_NFF = ` ! [rejected]        main -> main (non-fast-forward)
error: failed to push some refs to 'origin'`;

const browser = useBrowser();

describe('toasts', () => {
  it('a success toast hides after 5 s; an error toast stays until closed', async () => {
    const s = await open(browser, { fakeClock: true, answers: { ...repoAnswers('/r'), repo_fetch: { resolve: { upToDate: true } } } });
    await openFromStart(s);
    const toast = s.page.getByTestId('toast');
    await s.page.getByTestId('act-fetch').click();
    await expect.poll(() => toast.textContent()).toContain('Already up to date');
    await s.page.clock.runFor(4500);
    expect(await toast.isVisible()).toBe(true);
    await s.page.clock.runFor(1000);
    await stepUntil(s.page, async () => (await toast.count()) === 0);

    await s.answer('repo_fetch', { reject: { code: 'git_failed', message: 'fatal: something odd' } });
    await s.page.getByTestId('act-fetch').click();
    await expect.poll(() => toast.getAttribute('data-severity')).toBe('error');
    await s.page.clock.runFor(120000);
    expect(await toast.textContent()).toContain('fatal: something odd');
    await toast.getByRole('button', { name: 'Close' }).click();
    await stepUntil(s.page, async () => (await toast.count()) === 0);
    await s.context.close();
  });

  it('a rejected push shows title, hint and the actions this window can run', async () => {
    const s = await open(browser, { answers: { ...repoAnswers('/r'), repo_push: { reject: { code: 'git_failed', message: PUSH_NFF } } } });
    await openFromStart(s);
    await s.page.getByTestId('act-push').click();
    const toast = s.page.getByTestId('toast');
    await expect.poll(() => toast.textContent()).toContain("The remote has commits you don't have yet");
    expect(await toast.textContent()).toContain('Pull to bring them in, then push again.');
    const buttons = (await toast.getByRole('button').allTextContents()).filter((b) => b !== '');
    expect(buttons).toEqual(['Pull', 'Force push…', 'Details', 'Copy']);
    await toast.getByRole('button', { name: 'Details' }).click();
    expect(await s.page.getByTestId('toast-raw').textContent()).toBe(PUSH_NFF);
    await toast.getByRole('button', { name: 'Copy' }).click();
    await expect.poll(() => s.page.evaluate(() => navigator.clipboard.readText())).toBe(PUSH_NFF);
    // the Pull action pulls; its recovery point carries the pull's own text, not the back end's key
    const point = { label: 'Pull', action: { kind: 'restoreHead', oid: OID('a'), keep_changes: false }, undoable: true, key: 'toast.pulled' };
    await s.answer('repo_pull', { resolve: [{ kind: 'fastForward', new_head: OID('f') }, point, { upToDate: false, commits: 2 }] });
    await toast.getByRole('button', { name: 'Pull' }).click();
    await expect.poll(() => s.page.getByTestId('toast-text').textContent()).toBe('Fast-forwarded 2 commits');
    expect(await s.page.getByTestId('toast').getByRole('button', { name: 'Undo' }).count()).toBe(1);
    await s.context.close();
  });

  it('an action the window cannot run is not offered', async () => {
    // Reconnect needs a hosting repository, which this one has not
    const s = await open(browser, { answers: { ...repoAnswers('/r'), repo_push: { reject: { code: 'git_failed', message: 'forge rejected the request (401)' } } } });
    await openFromStart(s);
    await s.page.getByTestId('act-push').click();
    const toast = s.page.getByTestId('toast');
    await toast.waitFor();
    const buttons = (await toast.getByRole('button').allTextContents()).filter((b) => b !== '');
    expect(buttons).toEqual(['Details', 'Copy']);
    await s.context.close();
  });

  it('a commit offers Undo for 10 s; Undo sends the stamped entry and says what it undid', async () => {
    const point = { label: 'Committed x', action: { kind: 'restoreHead', oid: OID('a'), keep_changes: true }, undoable: true, key: 'toast.nope' };
    const s = await open(browser, {
      fakeClock: true,
      answers: {
        ...repoAnswers('/r', { files: [{ path: 'a.txt', index: 'modified', worktree: 'unmodified' }] }),
        repo_commit: { resolve: point },
      },
    });
    await openFromStart(s);
    await s.page.getByTestId('commit-message').fill('x');
    await s.page.getByTestId('commit').click();
    const toast = s.page.getByTestId('toast');
    await expect.poll(() => toast.textContent()).toContain('Committed x');
    expect(await s.page.getByTestId('commit-message').inputValue()).toBe('');
    await s.page.clock.runFor(9000);
    expect(await toast.isVisible()).toBe(true);
    await toast.getByRole('button', { name: 'Undo' }).click();
    await expect.poll(async () => (await s.calls()).filter((c) => c.command === 'repo_undo')).toEqual([
      { command: 'repo_undo', args: { path: '/r', action: point.action, expectHead: OID('e') } },
    ]);
    await expect.poll(() => s.page.getByTestId('toast-text').textContent()).toBe('Undone: Committed x');
    await s.context.close();
  });

  it('a force push over commits of someone else is reviewed, guarded for main, and can be restored', async () => {
    const author = (name: string, email: string) => ({ name, email, time: 1, offsetMinutes: 0 });
    const plan = {
      branch: 'main', remote: 'origin', remoteBranch: 'main', remoteOid: OID('c'), localOid: OID('d'),
      replaced: [{ oid: OID('1'), parents: [], author: author('Bo', 'bo@x.org'), summary: 'Their work' }],
      replacedTotal: 3,
      pushed: [{ oid: OID('2'), parents: [], author: author('Me', 'me@x.org'), summary: 'Mine' }],
      pushedTotal: 1,
    };
    const report = { branch: 'main', remote: 'origin', remoteBranch: 'main', previousOid: OID('c'), newOid: OID('d'), replaced: 3 };
    const s = await open(browser, {
      fakeClock: true,
      answers: { ...repoAnswers('/r'), repo_force_push_plan: { resolve: plan }, repo_config_get: { resolve: 'ME@x.org' }, repo_force_push: { resolve: report } },
    });
    await openFromStart(s);
    await s.page.getByTestId('act-more').click();
    await s.page.getByTestId('act-force').click();
    const review = s.page.getByTestId('force-push-review');
    await review.getByText('Force push main to origin?').waitFor();
    expect(await review.textContent()).toContain('Written by someone else: Bo.');
    expect(await review.getByTestId('replaced').textContent()).toContain('+2 more');
    await s.page.clock.runFor(500);
    await shot(s.page, 'force-push-review');
    const confirm = review.getByRole('button', { name: 'Force push' });
    expect(await confirm.isDisabled()).toBe(true);
    await review.getByTestId('force-confirm-field').fill('mai');
    expect(await confirm.isDisabled()).toBe(true);
    await review.getByTestId('force-confirm-field').fill('  main ');
    await confirm.click();
    const toast = s.page.getByTestId('toast');
    await expect.poll(() => toast.textContent()).toContain('Force pushed main to origin, replacing 3 commits');
    expect((await s.calls()).find((c) => c.command === 'repo_force_push')?.args).toEqual({ path: '/r', expectedRemoteOid: OID('c') });
    await s.page.clock.runFor(19000);
    await toast.getByRole('button', { name: 'Restore' }).click();
    await expect.poll(async () => (await s.calls()).find((c) => c.command === 'repo_restore_remote_branch')?.args).toEqual({
      path: '/r', remote: 'origin', remoteBranch: 'main', restoreOid: OID('c'), expectedCurrentOid: OID('d'),
    });
    await expect.poll(() => s.page.getByTestId('toast-text').textContent()).toBe(`Restored origin/main to ${'c'.repeat(7)}`);
    await s.context.close();
  });
});

describe('busy watchdog', () => {
  it('releases the controls after 90 s without cancelling the command', async () => {
    const s = await open(browser, { fakeClock: true, answers: { ...repoAnswers('/r'), repo_fetch: { hang: true } } });
    await openFromStart(s);
    const fetch = s.page.getByTestId('act-fetch');
    await fetch.click();
    await expect.poll(() => fetch.isDisabled()).toBe(true);
    await s.page.clock.runFor(89000);
    expect(await fetch.isDisabled()).toBe(true);
    await s.page.clock.runFor(2000);
    await expect.poll(() => fetch.isEnabled()).toBe(true);
    const toast = s.page.getByTestId('toast');
    expect(await toast.getAttribute('data-severity')).toBe('warning');
    expect(await toast.textContent()).toContain('That took too long — controls re-enabled.');
    expect((await s.calls()).filter((c) => c.command === 'repo_fetch')).toHaveLength(1);
    await s.context.close();
  });
});
