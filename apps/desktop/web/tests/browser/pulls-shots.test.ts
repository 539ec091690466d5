// Screenshots of pull-request mode against the demo back end in light, dark and Chinese.
import type { Page } from 'playwright-core';
import { describe, it } from 'vitest';
import { openPulls } from './fixtures';
import { open, shot, useBrowser } from './harness';

const browser = useBrowser();

const rows = (page: Page) => page.getByTestId('pr-row');

describe('pull-request screenshots', () => {
  it.each([
    ['light', 'foundation', 'en'],
    ['dark', 'nord', 'en'],
    ['zh', 'foundation', 'zh-Hans'],
  ])('%s', async (name, theme, locale) => {
    const s = await open(browser, { demo: true, storage: { 'quenlith:mui-theme': theme, 'tarnvik.locale': locale } });
    const p = s.page;
    await openPulls(p);
    await p.waitForTimeout(300);
    await shot(p, `pulls-list-${name}`);
    await rows(p).first().click();
    await p.getByTestId('conversation').waitFor();
    await p.waitForTimeout(500);
    await shot(p, `pulls-overview-${name}`);
    await p.getByTestId('pr-tab-changes').click();
    await p.getByTestId('line-threads').first().waitFor();
    await p.waitForTimeout(300);
    await shot(p, `pulls-changes-${name}`);
    await s.context.close();
  });
});
