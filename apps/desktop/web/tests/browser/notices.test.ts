// Toasts, the error banner and the busy watchdog in the built page.
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launch, open, runCommand, stepUntil } from './harness';

const PUSH_NFF = ` ! [rejected]        main -> main (non-fast-forward)
error: failed to push some refs to 'origin'`;

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

describe('toasts', () => {
  it('a success toast hides after 5 s; an error toast stays until closed', async () => {
    const s = await open(browser, { fakeClock: true, answers: { repo_status: { resolve: { files: [] } } } });
    const toast = s.page.getByTestId('toast');
    await runCommand(s.page, 'repo_status', { path: '/r' });
    await expect.poll(() => toast.textContent()).toContain('Command finished');
    expect(await s.calls()).toEqual([{ command: 'repo_status', args: { path: '/r' } }]);
    await s.page.clock.runFor(4500);
    expect(await toast.isVisible()).toBe(true);
    await s.page.clock.runFor(1000);
    await stepUntil(s.page, async () => (await toast.count()) === 0);

    await s.answer('repo_status', { reject: { code: 'git_failed', message: 'fatal: something odd' } });
    await runCommand(s.page, 'repo_status', { path: '/r' });
    await expect.poll(() => toast.getAttribute('data-severity')).toBe('error');
    await s.page.clock.runFor(120000);
    expect(await toast.textContent()).toContain('fatal: something odd');
    await toast.getByRole('button', { name: 'Close' }).click({ timeout: 8000 });
    await stepUntil(s.page, async () => (await toast.count()) === 0);
    await s.context.close();
  });

  it('a classified failure shows title, hint and actions; details show the raw text', async () => {
    const s = await open(browser, { fakeClock: true, answers: { repo_push: { reject: { code: 'git_failed', message: PUSH_NFF } } } });
    await runCommand(s.page, 'repo_push', { path: '/r' });
    const toast = s.page.getByTestId('toast');
    await expect.poll(() => toast.textContent()).toContain("The remote has commits you don't have yet");
    expect(await toast.textContent()).toContain('Pull to bring them in, then push again.');
    const buttons = await toast.getByRole('button').allTextContents();
    expect(buttons.filter((b) => b !== '')).toEqual(['Pull', 'Force push…', 'Details', 'Copy']);
    expect(await s.page.getByTestId('toast-raw').count()).toBe(0);
    await toast.getByRole('button', { name: 'Details' }).click();
    expect(await s.page.getByTestId('toast-raw').textContent()).toBe(PUSH_NFF);
    await toast.getByRole('button', { name: 'Copy' }).click();
    await expect.poll(() => s.page.evaluate(() => navigator.clipboard.readText())).toBe(PUSH_NFF);
    await s.context.close();
  });

  it('a recovery point offers Undo for 10 s and undoes with its action', async () => {
    const point = { label: 'Committed x', action: { kind: 'restoreHead', oid: 'a'.repeat(40), keep_changes: true }, undoable: true, expectHead: 'b'.repeat(40), key: 'toast.nope' };
    const s = await open(browser, { fakeClock: true, answers: { repo_commit: { resolve: point } } });
    await runCommand(s.page, 'repo_commit', { path: '/r', message: 'x' });
    const toast = s.page.getByTestId('toast');
    await expect.poll(() => toast.textContent()).toContain('Committed x');
    await s.page.clock.runFor(9000);
    expect(await toast.isVisible()).toBe(true);
    await s.page.clock.runFor(1500);
    await stepUntil(s.page, async () => (await toast.count()) === 0);

    await runCommand(s.page, 'repo_commit', { path: '/r', message: 'x' });
    await s.page.getByTestId('toast').getByRole('button', { name: 'Undo' }).click();
    await expect.poll(async () => (await s.calls()).at(-1)).toEqual({
      command: 'repo_undo',
      args: { path: '/r', action: point.action, expectHead: point.expectHead },
    });
    await s.context.close();
  });

  it('a force push offers Restore for 20 s and restores with the spread target', async () => {
    const report = { branch: 'main', remote: 'origin', remoteBranch: 'main', previousOid: 'c'.repeat(40), newOid: 'd'.repeat(40), replaced: 2 };
    const s = await open(browser, { fakeClock: true, answers: { repo_force_push: { resolve: report } } });
    await runCommand(s.page, 'repo_force_push', { path: '/r', expectedRemoteOid: 'c'.repeat(40) });
    const toast = s.page.getByTestId('toast');
    await expect.poll(() => toast.count()).toBe(1);
    await s.page.clock.runFor(19000);
    expect(await toast.isVisible()).toBe(true);
    await toast.getByRole('button', { name: 'Restore' }).click();
    await expect.poll(async () => (await s.calls()).at(-1)).toEqual({
      command: 'repo_restore_remote_branch',
      args: { path: '/r', remote: 'origin', remoteBranch: 'main', restoreOid: 'c'.repeat(40), expectedCurrentOid: 'd'.repeat(40) },
    });
    await s.context.close();
  });
});

describe('error banner', () => {
  it('runs its actions through the in-page event and copies the raw text', async () => {
    const s = await open(browser, { fakeClock: true, answers: { repo_push: { reject: { code: 'git_failed', message: PUSH_NFF } } } });
    await runCommand(s.page, 'repo_push', { path: '/r' });
    const banner = s.page.getByTestId('error-banner');
    await expect.poll(() => banner.textContent()).toContain("The remote has commits you don't have yet");
    await banner.getByRole('button', { name: 'Pull' }).click();
    await banner.getByRole('button', { name: 'Force push…' }).click();
    expect(await s.errorActions()).toEqual(['pull', 'forcePush']);

    await banner.getByRole('button', { name: 'Details' }).click();
    expect(await s.page.getByTestId('error-banner-raw').textContent()).toBe(PUSH_NFF);
    await banner.getByRole('button', { name: 'Hide details' }).click();
    expect(await s.page.getByTestId('error-banner-raw').count()).toBe(0);

    await banner.getByRole('button', { name: 'Copy' }).click();
    await expect.poll(() => banner.getByRole('button', { name: 'Copied' }).count()).toBe(1);
    expect(await s.page.evaluate(() => navigator.clipboard.readText())).toBe(PUSH_NFF);
    await s.page.clock.runFor(1600);
    await expect.poll(() => banner.getByRole('button', { name: 'Copy' }).count()).toBe(1);
    await s.context.close();
  });

  it('shows an unclassified failure raw, without details, and closes', async () => {
    const s = await open(browser, { answers: { repo_status: { reject: 'not a directory: /x\nsecond line' } } });
    await runCommand(s.page, 'repo_status', { path: '/x' });
    const banner = s.page.getByTestId('error-banner');
    await expect.poll(() => banner.innerText()).toContain('not a directory: /x\nsecond line');
    const buttons = (await banner.getByRole('button').allTextContents()).filter((b) => b !== '');
    expect(buttons).toEqual(['Copy']);
    await banner.getByRole('button', { name: 'Close' }).click();
    await expect.poll(() => banner.count()).toBe(0);
    await s.context.close();
  });
});

describe('busy watchdog', () => {
  it('releases the controls after 90 s without cancelling the command', async () => {
    const s = await open(browser, { fakeClock: true, answers: { repo_fetch: { hang: true } } });
    await runCommand(s.page, 'repo_fetch', { path: '/r' });
    const run = s.page.getByTestId('run');
    await expect.poll(() => run.isDisabled()).toBe(true);
    await s.page.clock.runFor(89000);
    expect(await run.isDisabled()).toBe(true);
    await s.page.clock.runFor(2000);
    await expect.poll(() => run.isEnabled()).toBe(true);
    const toast = s.page.getByTestId('toast');
    expect(await toast.getAttribute('data-severity')).toBe('warning');
    expect(await toast.textContent()).toContain('That took too long — controls re-enabled.');
    expect((await s.calls()).map((c) => c.command)).toEqual(['repo_fetch']);
    await s.context.close();
  });
});
