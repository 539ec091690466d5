// The clone wizard against the demo back end and a scripted shell: hosting tabs with the token going
// only to the keychain command, the address tab's folder name, the destination; screenshots.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { open, shot, useBrowser } from './harness';

const browser = useBrowser();

async function openWizard(page: Page) {
  await page.getByTestId('welcome').waitFor();
  await page.keyboard.press('Control+Shift+C');
  await page.getByTestId('clone').waitFor();
}

describe('clone wizard', () => {
  it('connects a hosting account with a token, lists and picks a repository, and clones it to the chosen folder', async () => {
    const s = await open(browser, { demo: true });
    await openWizard(s.page);
    await s.page.getByTestId('clone-connect').waitFor();
    expect(await s.page.getByTestId('clone-connect-button').isDisabled()).toBe(true);
    await s.page.getByTestId('clone-token').fill('ghp_secret_value');
    await s.page.getByTestId('clone-token').press('Enter');
    const repo = s.page.getByTestId('clone-repo');
    await repo.first().waitFor();
    expect(await repo.count()).toBe(1);
    await repo.first().click();
    expect(await s.page.getByTestId('clone-folder').inputValue()).toBe('tarnvik');
    await s.page.getByTestId('clone-parent').fill('~/dev/');
    expect(await s.page.getByTestId('clone-dest').textContent()).toBe('Clones to: ~/dev/tarnvik');
    expect(await s.page.getByTestId('clone-submit').isDisabled()).toBe(false);
    const storage = await s.page.evaluate(() => JSON.stringify({ ...localStorage, ...sessionStorage }));
    expect(storage).not.toContain('ghp_secret');
    // another tab discards the selection; back on GitHub the stored token opens the list at once
    await s.page.getByTestId('clone-tab-gitlab').click();
    await s.page.getByTestId('clone-connect').waitFor();
    await s.page.getByTestId('clone-tab-github').click();
    await repo.first().waitFor();
    expect(await s.page.getByTestId('clone-connect').count()).toBe(0);
    expect(await s.page.getByTestId('clone-submit').isDisabled()).toBe(true);
    await s.context.close();
  });

  it('the token is sent to the keychain command once and nowhere else', async () => {
    const s = await open(browser, { answers: { forge_has_token: { resolve: false }, forge_set_token: { resolve: null }, provider_list_repos: { resolve: [] } } });
    await openWizard(s.page);
    await s.page.getByTestId('clone-host').fill('github.example.test');
    await s.page.getByTestId('clone-token').fill('  tok-123  ');
    await s.page.getByTestId('clone-connect-button').click();
    await s.page.getByText('No repositories found.').waitFor();
    const calls = await s.calls();
    const withToken = calls.filter((c) => JSON.stringify(c.args).includes('tok-123'));
    expect(withToken).toEqual([{ command: 'forge_set_token', args: { baseUrl: 'github.example.test', token: 'tok-123' } }]);
    expect(calls.filter((c) => c.command === 'provider_list_repos').map((c) => c.args)).toEqual([{ provider: 'github', host: 'github.example.test' }]);
    await s.context.close();
  });

  it.each([
    ['https://github.com/owner/repo.git', 'repo'],
    ['https://github.com/owner/repo.git/', 'repo.git'],
  ])('the address %s gives the folder %s', async (url, folder) => {
    const s = await open(browser, { demo: true });
    await openWizard(s.page);
    await s.page.getByTestId('clone-tab-url').click();
    await s.page.getByTestId('clone-url').fill(url);
    expect(await s.page.getByTestId('clone-folder').inputValue()).toBe(folder);
    await s.context.close();
  });
});

describe('screenshots: clone wizard', () => {
  it.each([
    ['light', 'foundation', 'en'],
    ['dark', 'nord', 'en'],
    ['zh', 'foundation', 'zh-Hans'],
  ])('%s', async (name, theme, locale) => {
    const s = await open(browser, { demo: true, storage: { 'quenlith:mui-theme': theme, 'tarnvik.locale': locale } });
    await openWizard(s.page);
    await s.page.getByTestId('clone-connect').waitFor();
    await s.page.waitForTimeout(300);
    await shot(s.page, `clone-connect-${name}`);
    await s.page.getByTestId('clone-token').fill('x');
    await s.page.getByTestId('clone-token').press('Enter');
    await s.page.getByTestId('clone-repo').first().click();
    await s.page.getByTestId('clone-parent').fill('~/dev');
    await s.page.waitForTimeout(300);
    await shot(s.page, `clone-list-${name}`);
    await s.page.getByTestId('clone-tab-url').click();
    await s.page.getByTestId('clone-url').fill('https://github.com/owner/repo.git');
    await s.page.waitForTimeout(300);
    await shot(s.page, `clone-url-${name}`);
    await s.context.close();
  });
});
