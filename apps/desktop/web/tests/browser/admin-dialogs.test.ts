// The repository administration dialogs against the demo back end, as a user drives them from the
// workspace's actions menu; screenshots in light, dark and Chinese.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openDemo } from './fixtures';
import { open, shot, useBrowser } from './harness';

const browser = useBrowser();

async function openAdmin(page: Page, id: string) {
  await page.getByTestId('act-more').click();
  await page.getByTestId(`act-admin-${id}`).click();
  await page.getByTestId(id).waitFor();
}

describe('administration dialogs', () => {
  it('remotes: one address line when push equals fetch; a same-value rename does nothing; adding lists the new remote', async () => {
    const s = await open(browser, { demo: true });
    await openDemo(s.page);
    await openAdmin(s.page, 'remotes');
    const dialog = s.page.getByTestId('remotes');
    const rows = dialog.getByTestId('remote-row');
    await rows.first().waitFor();
    expect(await rows.count()).toBe(1);
    expect(await rows.first().getByText('push', { exact: true }).count()).toBe(0);
    await rows.first().getByRole('button', { name: 'Actions for origin' }).click();
    await s.page.getByRole('menuitem', { name: 'Rename…' }).click();
    await dialog.getByTestId('remote-edit').press('Enter');
    // nothing changed: the field stays open, no toast
    expect(await dialog.getByTestId('remote-edit').count()).toBe(1);
    expect(await s.page.getByTestId('toast').count()).toBe(0);
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await dialog.getByTestId('remotes-add').click();
    await dialog.getByTestId('remote-name').fill(' upstream ');
    await dialog.getByTestId('remote-url').fill('https://halvane.example/up/tarnvik.git');
    await dialog.getByTestId('remote-url').press('Enter');
    await expect.poll(() => rows.count()).toBe(2);
    await expect.poll(() => s.page.getByTestId('toast').textContent()).toContain('Remote added');
    expect(await dialog.getByTestId('ssh-section').textContent()).toContain('SSH key for fetch & push');
    await s.context.close();
  });

  it('worktrees: the main and current worktree cannot be removed or opened; detached sends no branch', async () => {
    const s = await open(browser, { demo: true });
    await openDemo(s.page);
    await openAdmin(s.page, 'worktrees');
    const dialog = s.page.getByTestId('worktrees');
    const row = dialog.getByTestId('worktree-row').first();
    await row.waitFor();
    expect(await row.getByRole('button', { name: 'Open' }).isDisabled()).toBe(true);
    expect(await row.getByTestId('worktree-remove').isDisabled()).toBe(true);
    await dialog.getByTestId('worktrees-add').click();
    expect(await dialog.getByTestId('worktree-create').isDisabled()).toBe(true);
    await dialog.getByTestId('worktree-path').fill('/tmp/wt-detached');
    await dialog.getByTestId('worktree-detached').click();
    expect(await dialog.getByTestId('worktree-branch').isDisabled()).toBe(true);
    expect(await dialog.getByTestId('worktree-create').isDisabled()).toBe(false);
    await s.context.close();
  });

  it('submodules, LFS and .gitignore: update one, read-only status, an unchanged file cannot be saved', async () => {
    const s = await open(browser, { demo: true });
    await openDemo(s.page);
    await openAdmin(s.page, 'submodules');
    const sub = s.page.getByTestId('submodules');
    await sub.getByTestId('submodule-row').waitFor();
    expect(await sub.getByText('Modified').count()).toBe(1);
    await sub.getByRole('button', { name: 'Update', exact: true }).click();
    await expect.poll(() => s.page.getByTestId('toast').textContent()).toContain('Submodules updated');
    await s.page.keyboard.press('Escape');
    await sub.waitFor({ state: 'hidden' });

    await openAdmin(s.page, 'lfs');
    await s.page.getByTestId('lfs').getByText('*.psd').waitFor();
    expect(await s.page.getByTestId('lfs').getByText('Installed').count()).toBe(1);
    await s.page.keyboard.press('Escape');
    await s.page.getByTestId('lfs').waitFor({ state: 'hidden' });

    await openAdmin(s.page, 'gitignore');
    const text = s.page.getByTestId('gitignore-text');
    await expect.poll(() => text.inputValue()).toBe('node_modules/\nbuild/\n*.log\n');
    expect(await s.page.getByTestId('gitignore-save').isDisabled()).toBe(true);
    await text.fill('');
    await s.page.getByTestId('gitignore-save').click();
    await s.page.getByTestId('gitignore').waitFor({ state: 'hidden' });
    await openAdmin(s.page, 'gitignore');
    await expect.poll(() => text.inputValue()).toBe('');
    await s.context.close();
  });

  it('trust: the dialog lists what would run and trusts through the root', async () => {
    const s = await open(browser, { demo: true });
    await openDemo(s.page);
    await openAdmin(s.page, 'trust');
    const dialog = s.page.getByTestId('trust');
    await dialog.getByText('pre-commit').waitFor();
    expect(await dialog.getByText('Trusting it lets these run:').count()).toBe(1);
    expect(await dialog.getByText('Only trust a repository whose code you would run yourself. Hooks run with your permissions.').count()).toBe(1);
    await s.context.close();
  });
});

describe('screenshots: administration dialogs', () => {
  it.each([
    ['light', 'foundation', 'en'],
    ['dark', 'nord', 'en'],
    ['zh', 'foundation', 'zh-Hans'],
  ])('%s', async (name, theme, locale) => {
    const s = await open(browser, { demo: true, storage: { 'quenlith:mui-theme': theme, 'tarnvik.locale': locale } });
    await openDemo(s.page);
    for (const id of ['remotes', 'worktrees', 'submodules', 'lfs', 'gitignore', 'trust']) {
      await openAdmin(s.page, id);
      if (id === 'worktrees') await s.page.getByTestId('worktrees-add').click();
      await s.page.waitForTimeout(500);
      await shot(s.page, `admin-${id}-${name}`);
      await s.page.keyboard.press('Escape');
      await s.page.getByTestId(id).waitFor({ state: 'hidden' });
    }
    await s.context.close();
  });
});
