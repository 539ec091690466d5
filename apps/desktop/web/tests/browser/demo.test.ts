// The page built for a plain browser, driven as a user would against the demo back end; saves
// screenshots of each view in light, dark and Chinese.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openDemo } from './fixtures';
import { open, shot, useBrowser } from './harness';

const browser = useBrowser();

// typed with spaces around it, which the start page trims
const TYPED = '  ~/demo/tarnvik ';

/** Sends a key press and answers whether the page suppressed its default. */
const pressed = (page: Page, init: { key: string; ctrlKey?: boolean; shiftKey?: boolean }) =>
  page.evaluate((i: { key: string; ctrlKey?: boolean; shiftKey?: boolean }) => {
    const e = new KeyboardEvent('keydown', { ...i, bubbles: true, cancelable: true });
    (document.activeElement ?? document.body).dispatchEvent(e);
    return e.defaultPrevented;
  }, init);

describe('demo workspace', () => {
  it('opens the sample repository from a typed path and refuses changes with the demo error', async () => {
    const s = await open(browser, { demo: true });
    await openDemo(s.page, TYPED);
    expect(await s.page.getByTestId('branch-chip').textContent()).toBe('feature/workspace');
    expect(await s.page.getByTestId('changed-files').textContent()).toBe('5');
    expect(await s.page.getByTestId('commit-row').count()).toBe(30);
    await s.page.getByTestId('act-pull').click();
    const toast = s.page.getByTestId('toast');
    await expect.poll(() => toast.textContent()).toContain('demo mode — mutations need the desktop app');
    expect(await toast.getAttribute('data-severity')).toBe('error');
    expect(await s.page.getByTestId('commit-row').count()).toBe(30);
    await s.context.close();
  });

  it('keys: typing wins in text fields, Mod+K-only rules with a dialog open, repository keys need a repository', async () => {
    const s = await open(browser, { demo: true });
    await s.page.getByTestId('welcome').waitFor();
    // no repository: the key does nothing, and the browser's own meaning is still kept away
    expect(await pressed(s.page, { key: 'F', ctrlKey: true, shiftKey: true })).toBe(true);
    expect(await pressed(s.page, { key: 'r', ctrlKey: true })).toBe(true);
    expect(await s.page.getByTestId('toast').count()).toBe(0);
    await openDemo(s.page, TYPED);
    const box = s.page.getByTestId('commit-message');
    await box.click();
    await s.page.keyboard.type('why?');
    expect(await box.inputValue()).toBe('why?');
    expect(await pressed(s.page, { key: 'z', ctrlKey: true })).toBe(false);
    // a dialog is open: Mod+Shift+N is ignored, Escape closes the dialog
    await s.page.keyboard.press('Control+Shift+N');
    const dialog = s.page.getByTestId('new-branch');
    await dialog.waitFor();
    expect(await pressed(s.page, { key: 'o', ctrlKey: true })).toBe(false);
    await s.page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await s.context.close();
  });

  it('the new-branch dialog cleans names, completes a prefix and steers toward the trunk', async () => {
    const s = await open(browser, { demo: true });
    await openDemo(s.page, TYPED);
    await s.page.getByTestId('act-branch').click();
    const dialog = s.page.getByTestId('new-branch');
    const name = dialog.getByTestId('branch-name');
    await name.press('Tab');
    expect(await name.inputValue()).toBe('feature/');
    await name.pressSequentially('my cool!');
    expect(await name.inputValue()).toBe('feature/my_cool');
    await dialog.getByText('Not starting from main').waitFor();
    await dialog.getByRole('button', { name: 'Start from main' }).click();
    await dialog.getByText('Not starting from main').waitFor({ state: 'detached' });
    expect(await dialog.getByRole('combobox', { name: 'Start from' }).textContent()).toBe('main');
    await name.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(() => s.page.getByTestId('toast').textContent()).toContain('demo mode — mutations need the desktop app');
    await s.context.close();
  });

  it('removing a recent repository: the start page follows the setting, the switcher always asks', async () => {
    const recents = JSON.stringify([
      { path: '~/demo/tarnvik', name: 'tarnvik', openedAt: 2 },
      { path: '~/work/other', name: 'other', openedAt: 1 },
    ]);
    const s = await open(browser, { demo: true, storage: { 'tarnvik.recents': recents, 'tarnvik.settings': '{"confirmDestructive":false}' } });
    await s.page.getByRole('button', { name: 'Remove other from list' }).click();
    await s.page.getByTestId('recents').getByText('~/work/other').waitFor({ state: 'detached' });
    expect(await s.page.getByTestId('confirm-dialog').count()).toBe(0);
    await openDemo(s.page, TYPED);
    await s.page.getByTestId('repo-switcher').click();
    await s.page.getByRole('menuitem', { name: /tarnvik/ }).getByRole('button', { name: 'Remove from list' }).click();
    const confirm = s.page.getByTestId('confirm-dialog');
    await confirm.getByText('Remove tarnvik from your list? This only forgets it here — no files on disk are deleted.').waitFor();
    await confirm.getByRole('button', { name: 'Remove from list' }).click();
    await confirm.waitFor({ state: 'detached' });
    // the open repository stays open; only the list changed
    expect(await s.page.getByTestId('workspace').count()).toBe(1);
    expect(await s.page.evaluate(() => localStorage.getItem('tarnvik.recents'))).toBe('[]');
    await s.context.close();
  });
});

describe('the smallest window (900 by 600)', () => {
  type Box = { x: number; y: number; width: number; height: number };
  const box = async (page: Page, testId: string): Promise<Box> => {
    const b = await page.getByTestId(testId).first().boundingBox();
    if (!b) throw new Error(`${testId} is not shown`);
    return b;
  };
  const inside = (b: Box, outer: Box) => b.x >= outer.x - 0.5 && b.x + b.width <= outer.x + outer.width + 0.5;

  it.each([
    ['English', 'en', 'light', 'foundation'],
    ['Chinese', 'zh-Hans', 'zh', 'foundation'],
    ['English, dark', 'en', 'dark', 'nord'],
  ])('%s: toolbars keep one line each and every control in view, also over a diff', async (_, locale, name, theme) => {
    const s = await open(browser, { demo: true, viewport: { width: 900, height: 600 }, storage: { 'quenlith:mui-theme': theme, 'tarnvik.locale': locale } });
    const p = s.page;
    await openDemo(p, TYPED);
    await p.getByTestId('commit-graph').waitFor();
    const centre = await p.locator('[data-testid="workspace"] main').boundingBox();
    if (!centre) throw new Error('no centre');
    // the action bar: its buttons side by side on one line, inside the centre
    const bar = ['act-branch', 'act-stash', 'act-pulls', 'act-undo', 'act-more'];
    const bars = await Promise.all(bar.map((id) => box(p, id)));
    for (const b of bars) {
      expect(Math.abs(b.y + b.height / 2 - (bars[0].y + bars[0].height / 2))).toBeLessThan(2);
      expect(inside(b, centre)).toBe(true);
    }
    // the history's branch, search and buttons are all in view
    for (const id of ['history-branch', 'history-search', 'filter-button', 'act-fetch', 'act-pull', 'act-push']) expect(inside(await box(p, id), centre), id).toBe(true);
    expect((await box(p, 'history-search')).width).toBeGreaterThan(150);
    // the branch and its sync chip end before the buttons start
    const firstButton = Math.min(...(await Promise.all(['act-rebase-plan', 'act-stashes', 'act-fetch'].map(async (id) => (await box(p, id)).x))));
    for (const id of ['history-branch', 'sync-ahead']) {
      const b = await box(p, id);
      expect(b.x + b.width, id).toBeLessThanOrEqual(firstButton);
    }
    await shot(p, `workspace-narrow-${name}`);

    await p.locator('[data-testid="unstaged-row"]').first().click();
    const viewer = await box(p, 'diff-viewer');
    await p.getByTestId('hunk-header').first().waitFor();
    for (const id of ['diff-path', 'diff-apply-file', 'diff-close', 'hunk-discard', 'hunk-apply']) expect(inside(await box(p, id), viewer), id).toBe(true);
    // the file's other actions are icons that keep their names
    for (const id of ['diff-expand', 'diff-history', 'diff-blame']) expect(inside(await box(p, id), viewer), id).toBe(true);
    expect((await box(p, 'diff-blame')).width).toBeLessThan(40);
    await shot(p, `diff-narrow-${name}`);
    await s.context.close();
  });
});

describe('screenshots', () => {
  it.each([
    ['light', 'foundation', 'en'],
    ['dark', 'nord', 'en'],
    ['zh', 'foundation', 'zh-Hans'],
  ])('%s', async (name, theme, locale) => {
    const recents = JSON.stringify([{ path: '~/demo/tarnvik', name: 'tarnvik', openedAt: 1 }, { path: '~/src/文档站点', name: '文档站点', openedAt: 0 }]);
    const s = await open(browser, { demo: true, storage: { 'quenlith:mui-theme': theme, 'tarnvik.locale': locale, 'tarnvik.recents': recents } });
    await s.page.getByTestId('welcome').waitFor();
    await s.page.waitForTimeout(1500);
    await shot(s.page, `welcome-${name}`);
    await openDemo(s.page, TYPED);
    await s.page.waitForTimeout(600);
    await shot(s.page, `workspace-${name}`);
    await s.page.getByTestId('act-branch').click();
    await s.page.getByTestId('new-branch').waitFor();
    await s.page.waitForTimeout(400);
    await shot(s.page, `new-branch-${name}`);
    await s.page.keyboard.press('Escape');
    await s.page.getByTestId('act-more').click();
    await s.page.getByRole('menuitem').nth(2).click();
    await s.page.getByTestId('confirm-dialog').waitFor();
    await s.page.waitForTimeout(400);
    await shot(s.page, `discard-all-${name}`);
    await s.context.close();
    // the window's smallest size
    const small = await open(browser, { demo: true, viewport: { width: 900, height: 600 }, storage: { 'quenlith:mui-theme': theme, 'tarnvik.locale': locale, 'tarnvik.recents': recents } });
    await small.page.getByTestId('welcome').waitFor();
    await shot(small.page, `welcome-min-${name}`);
    await openDemo(small.page, TYPED);
    await small.page.waitForTimeout(600);
    await shot(small.page, `workspace-min-${name}`);
    await small.context.close();
  });
});
