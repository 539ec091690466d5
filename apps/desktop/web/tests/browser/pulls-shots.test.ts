// Screenshots of pull-request mode against the demo back end in light, dark and Chinese.
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, it } from 'vitest';
import { launch, open } from './harness';

const SHOTS = process.env.TARNVIK_SCREENSHOT_DIR ?? join(tmpdir(), 'tarnvik-screenshots');
mkdirSync(SHOTS, { recursive: true });
const shot = (page: Page, name: string) => page.screenshot({ path: join(SHOTS, `${name}.png`) });

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

async function openPulls(page: Page) {
  await page.getByTestId('welcome-open').click();
  await page.getByTestId('welcome-path').fill('~/demo/tarnvik');
  await page.getByTestId('welcome-path').press('Enter');
  await page.getByTestId('commit-graph').waitFor();
  await page.getByTestId('act-pulls').click();
  await page.getByTestId('pr-row').first().waitFor();
}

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
