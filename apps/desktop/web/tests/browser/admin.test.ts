// The settings dialog, the first-run dialog and the update notifier, driven as a user would: against
// the demo back end, and against a scripted shell where the calls they make matter; screenshots in
// light, dark and Chinese.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openDemo } from './fixtures';
import { open, shot, type Recorded, useBrowser } from './harness';

const browser = useBrowser();

async function openSettings(page: Page, tab?: string) {
  await page.getByRole('button', { name: /^(Settings|设置)$/ }).first().click();
  await page.getByTestId('settings').waitFor();
  if (tab) {
    await page.getByTestId(`settings-tab-${tab}`).click();
    await page.getByTestId(`settings-panel-${tab}`).waitFor();
  }
}

const settingsOf = (page: Page) => page.evaluate(() => JSON.parse(localStorage.getItem('tarnvik.settings') ?? '{}') as Record<string, unknown>);
const commands = (calls: Recorded[], name: string) => calls.filter((c) => c.command === name || c.shell === name);

describe('settings dialog', () => {
  it('general: the auto-fetch toggle keeps its value when the chosen one is clicked again; density and switches store', async () => {
    const s = await open(browser, { demo: true });
    await openSettings(s.page);
    const fetch = s.page.getByTestId('auto-fetch');
    await fetch.getByRole('button', { name: '15m' }).click();
    expect((await settingsOf(s.page)).autoFetchMinutes).toBe(15);
    await fetch.getByRole('button', { name: '5m', exact: true }).click();
    await fetch.getByRole('button', { name: '5m', exact: true }).click();
    expect((await settingsOf(s.page)).autoFetchMinutes).toBe(5);
    await s.page.getByTestId('graph-density').getByRole('button', { name: 'Dense' }).click();
    expect((await settingsOf(s.page)).graphDensity).toBe('dense');
    await s.page.getByLabel('Confirm before destructive actions').click();
    expect((await settingsOf(s.page)).confirmDestructive).toBe(false);
    // tabs answer the keyboard too
    await s.page.getByTestId('settings-tab-about').focus();
    await s.page.keyboard.press('Enter');
    await s.page.getByTestId('about-version').waitFor();
    expect(await s.page.getByTestId('about-version').textContent()).toBe('Version 0.1.121');
    await s.context.close();
  });

  it('AI: a repository override to Bedrock with a profile hides the key field though the general provider is DeepSeek', async () => {
    const s = await open(browser, { demo: true });
    await openDemo(s.page);
    await openSettings(s.page, 'ai');
    expect(await s.page.getByTestId('ai-key').count()).toBe(1);
    await s.page.getByTestId('ai-override').getByRole('button', { name: 'Bedrock' }).click();
    await s.page.getByTestId('bedrock-profile').fill('work');
    await s.page.getByText('No API key needed — Bedrock requests are signed with AWS profile "work" from ~/.aws.').waitFor();
    expect(await s.page.getByTestId('ai-key').count()).toBe(0);
    const stored = await settingsOf(s.page);
    expect(stored.aiProvider).toBe('deepseek');
    expect(stored.aiProviderByRepo).toEqual({ '~/demo/tarnvik': 'bedrock' });
    // clicking the chosen override again removes it
    await s.page.getByTestId('ai-override').getByRole('button', { name: 'Bedrock' }).click();
    expect((await settingsOf(s.page)).aiProviderByRepo).toEqual({});
    await s.page.getByTestId('ai-test').click();
    await expect.poll(() => s.page.getByTestId('ai-test-result').textContent().catch(() => '')).toMatch(/^Connected — ok \(\d+ ms\)$/);
    await s.context.close();
  });

  it('AI: a typed key goes to the keychain command, leaves the field and never reaches local storage', async () => {
    const s = await open(browser, { answers: { ai_has_key: { resolve: false }, ai_set_key: { resolve: null }, 'app:version': { resolve: '0.1.121' } } });
    await openSettings(s.page, 'ai');
    expect(await s.page.getByTestId('ai-status').textContent()).toBe('Not connected');
    await s.page.getByTestId('ai-key').fill('  sk-secret-123  ');
    await s.page.getByTestId('ai-key').press('Enter');
    await expect.poll(() => s.page.getByTestId('ai-status').textContent()).toBe('Connected');
    expect(commands(await s.calls(), 'ai_set_key').map((c) => c.args)).toEqual([{ provider: 'deepseek', key: 'sk-secret-123' }]);
    expect(await s.page.getByTestId('ai-key').inputValue()).toBe('');
    const storage = await s.page.evaluate(() => JSON.stringify({ ...localStorage }));
    expect(storage).not.toContain('sk-secret');
    await s.context.close();
  });

  it('signing: enabled with a blank key writes gpgsign false and removes the key', async () => {
    const s = await open(browser, { demo: true });
    await openDemo(s.page);
    await openSettings(s.page, 'signing');
    await s.page.getByTestId('signing-enable').click();
    await expect.poll(() => s.page.getByTestId('signing-summary').textContent()).toBe('Add a signing key to enable signing.');
    await s.page.getByTestId('signing-save').click();
    await s.page.getByText('Signing settings saved').waitFor();
    // read back: the tab shows what git's configuration now holds
    await s.page.getByTestId('settings-tab-general').click();
    await s.page.getByTestId('settings-tab-signing').click();
    await expect.poll(() => s.page.getByTestId('signing-summary').textContent()).toBe('Commits are not signed.');
    await s.page.getByTestId('signing-enable').click();
    await s.page.getByTestId('signing-key').fill('3AA5C34371567BD2');
    await expect.poll(() => s.page.getByTestId('signing-summary').textContent()).toBe('Commits will be signed with your OpenPGP (GPG) key.');
    await s.context.close();
  });

  it('signing needs an open repository; the trusted list revokes through the trust command', async () => {
    const s = await open(browser, { answers: { trust_list: { resolve: ['/home/me/work/api', '/home/me/src/文档'] }, repo_set_trust: { resolve: null } } });
    await openSettings(s.page, 'signing');
    await s.page.getByText('Open a repository to configure signing.').waitFor();
    await s.page.getByTestId('settings-tab-trust').click();
    const list = s.page.getByTestId('trusted-list');
    await list.waitFor();
    await s.answer('trust_list', { resolve: ['/home/me/src/文档'] });
    await list.getByRole('button', { name: 'Stop trusting' }).first().click();
    await expect.poll(() => list.getByRole('button', { name: 'Stop trusting' }).count()).toBe(1);
    expect(commands(await s.calls(), 'repo_set_trust').map((c) => c.args)).toEqual([{ path: '/home/me/work/api', trusted: false }]);
    await s.context.close();
  });
});

describe('first-run dialog', () => {
  it('walks the three steps, writes the trimmed identity once and stores onboarded', async () => {
    const s = await open(browser, { onboarding: true, answers: { identity_get: { resolve: [null, null] }, identity_set: { resolve: null } } });
    await s.page.getByTestId('onboarding-step-0').waitFor();
    await s.page.getByTestId('onboarding-next').click();
    await s.page.getByTestId('onboarding-name').fill('  Ada Lovelace ');
    await s.page.getByTestId('onboarding-email').fill('ada@example.com');
    await s.page.getByTestId('onboarding-next').click();
    await s.page.getByTestId('onboarding-step-2').waitFor();
    await s.page.getByTestId('onboarding-back').click();
    await s.page.getByTestId('onboarding-next').click();
    await s.page.getByTestId('onboarding-next').click(); // Get started
    await s.page.getByTestId('onboarding').waitFor({ state: 'detached' });
    expect(commands(await s.calls(), 'identity_set').map((c) => c.args)).toEqual([{ name: 'Ada Lovelace', email: 'ada@example.com' }]);
    expect((await settingsOf(s.page)).onboarded).toBe(true);
    await s.page.reload();
    await s.page.getByTestId('welcome').waitFor();
    expect(await s.page.getByTestId('onboarding').count()).toBe(0);
    await s.context.close();
  });

  it('a failing identity write keeps the user on the step with its message', async () => {
    const s = await open(browser, { onboarding: true, answers: { identity_get: { resolve: ['Ada', 'ada@example.com'] }, identity_set: { reject: { code: 'error', message: 'could not lock config file' } } } });
    await s.page.getByTestId('onboarding-next').click();
    await expect.poll(() => s.page.getByTestId('onboarding-name').inputValue()).toBe('Ada');
    await s.page.getByTestId('onboarding-name').fill('Ada L');
    await s.page.getByTestId('onboarding-next').click();
    await s.page.getByText('could not lock config file').waitFor();
    expect(await s.page.getByTestId('onboarding-step-1').count()).toBe(1);
    await s.context.close();
  });

  it('skipping at the first step still marks onboarded and never blanks the stored identity', async () => {
    const s = await open(browser, { onboarding: true, answers: { identity_get: { hang: true } } });
    await s.page.getByTestId('onboarding-back').click(); // Skip
    await s.page.getByTestId('onboarding').waitFor({ state: 'detached' });
    expect((await settingsOf(s.page)).onboarded).toBe(true);
    expect(commands(await s.calls(), 'identity_set')).toEqual([]);
    await s.context.close();
  });

  it('"Clone repository" on the last step finishes and opens the clone dialog', async () => {
    const s = await open(browser, { onboarding: true, demo: true });
    await s.page.getByTestId('onboarding-next').click();
    await s.page.getByTestId('onboarding-next').click();
    await s.page.getByTestId('onboarding-clone').click();
    await s.page.getByTestId('clone').waitFor();
    expect((await settingsOf(s.page)).onboarded).toBe(true);
    await s.context.close();
  });
});

describe('update notifier', () => {
  it('offers an update found at start, shows the download progress and restarts', async () => {
    const s = await open(browser, { answers: { 'updater:check': { resolve: { version: '0.2.0', downloadPage: 'https://example.test/r' } }, 'updater:download_and_install': { hang: true } } });
    const snack = s.page.getByTestId('update-available');
    await snack.waitFor();
    expect(await snack.textContent()).toContain('Tarnvik 0.2.0 is available');
    await s.page.getByTestId('update-install').click();
    await s.page.getByTestId('update-downloading').waitFor();
    await s.emit('update-progress', { event: 'Started', data: { contentLength: 400 } });
    await s.emit('update-progress', { event: 'Progress', data: { chunkLength: 100 } });
    await expect.poll(() => s.page.getByTestId('update-downloading').textContent()).toContain('Downloading update… 25%');
    await s.emit('update-progress', { event: 'Finished' });
    await s.page.getByTestId('update-ready').waitFor();
    expect(await s.page.getByTestId('update-ready').textContent()).toContain('Restarting to apply update…');
    await s.context.close();
  });

  it('after the install completes the program restarts; a folder it cannot write offers the download page', async () => {
    const s = await open(browser, { answers: { 'updater:check': { resolve: { version: '0.2.0', downloadPage: 'https://example.test/r' } }, 'updater:download_and_install': { resolve: null } } });
    await s.page.getByTestId('update-install').click();
    await expect.poll(async () => commands(await s.calls(), 'process:restart').length).toBe(1);
    await s.context.close();

    const t = await open(browser, { answers: { 'updater:check': { resolve: { version: '0.2.0', downloadPage: 'https://example.test/r' } }, 'updater:download_and_install': { reject: { code: 'update_not_writable', message: 'folder is not writable' } } } });
    await t.page.getByTestId('update-install').click();
    await t.page.getByTestId('update-error').waitFor();
    await t.page.getByTestId('update-page').click();
    await expect.poll(async () => commands(await t.calls(), 'open_external').map((c) => c.args)).toEqual([{ url: 'https://example.test/r' }]);
    expect(commands(await t.calls(), 'process:restart')).toEqual([]);
    await t.context.close();
  });

  it('a download can be cancelled; a cancelled download offers the update again', async () => {
    const s = await open(browser, { answers: { 'updater:check': { resolve: { version: '0.2.0' } }, 'updater:download_and_install': { hang: true } } });
    await s.page.getByTestId('update-install').click();
    await s.page.getByTestId('update-cancel').click();
    await expect.poll(async () => commands(await s.calls(), 'updater:cancel').length).toBe(1);
    await s.context.close();

    const t = await open(browser, { answers: { 'updater:check': { resolve: { version: '0.2.0' } }, 'updater:download_and_install': { reject: { code: 'update_cancelled', message: 'the update was cancelled' } } } });
    await t.page.getByTestId('update-install').click();
    await t.page.getByTestId('update-available').waitFor();
    expect(await t.page.getByTestId('update-available').textContent()).toContain('Tarnvik 0.2.0 is available');
    expect(commands(await t.calls(), 'process:restart')).toEqual([]);
    await t.context.close();
  });

  it('a forced check shows "current" or "unreachable"; focus checks within a minute ask once', async () => {
    const s = await open(browser, { answers: { 'updater:check': { resolve: null }, 'app:version': { resolve: '0.1.121' } } });
    await expect.poll(async () => commands(await s.calls(), 'updater:check').length).toBe(1);
    await s.page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await s.page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await s.page.waitForTimeout(200);
    expect(commands(await s.calls(), 'updater:check').length).toBe(1);
    await s.page.evaluate(() => window.dispatchEvent(new Event('tarnvik:check-updates')));
    await s.page.getByTestId('update-current').waitFor();
    expect(await s.page.getByTestId('update-current').textContent()).toContain('Tarnvik 0.1.121 is the latest version');
    await s.answer('updater:check', { reject: { code: 'update_unreachable', message: 'offline' } });
    await s.page.evaluate(() => window.dispatchEvent(new Event('tarnvik:check-updates')));
    await s.page.getByTestId('update-unreachable').waitFor();
    await s.context.close();
  });
});

describe('screenshots: settings, first run, updates', () => {
  it.each([
    ['light', 'foundation', 'en'],
    ['dark', 'nord', 'en'],
    ['zh', 'foundation', 'zh-Hans'],
  ])('%s', async (name, theme, locale) => {
    const storage = { 'quenlith:mui-theme': theme, 'tarnvik.locale': locale };
    const s = await open(browser, { demo: true, storage });
    await openDemo(s.page);
    await openSettings(s.page);
    await s.page.waitForTimeout(400);
    await shot(s.page, `settings-general-${name}`);
    for (const tab of ['ai', 'signing', 'trust', 'about']) {
      await s.page.getByTestId(`settings-tab-${tab}`).click();
      await s.page.waitForTimeout(300);
      await shot(s.page, `settings-${tab}-${name}`);
    }
    await s.context.close();

    const o = await open(browser, { onboarding: true, demo: true, storage });
    for (const step of [0, 1, 2]) {
      await o.page.getByTestId(`onboarding-step-${step}`).waitFor();
      await o.page.waitForTimeout(400);
      await shot(o.page, `onboarding-${step}-${name}`);
      if (step < 2) await o.page.getByTestId('onboarding-next').click();
    }
    await o.context.close();

    const u = await open(browser, { storage, answers: { 'updater:check': { resolve: { version: '0.2.0' } }, 'updater:download_and_install': { hang: true } } });
    await u.page.getByTestId('update-available').waitFor();
    await u.page.waitForTimeout(300);
    await shot(u.page, `update-available-${name}`);
    await u.page.getByTestId('update-install').click();
    await u.emit('update-progress', { event: 'Started', data: { contentLength: 100 } });
    await u.emit('update-progress', { event: 'Progress', data: { chunkLength: 62 } });
    await u.page.waitForTimeout(300);
    await shot(u.page, `update-downloading-${name}`);
    await u.context.close();
    // three pages and twelve screenshots: a loaded machine takes over a minute
  }, 240000);
});
