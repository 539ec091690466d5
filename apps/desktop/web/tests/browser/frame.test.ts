// Language and theme switching with persistence, and the page without the desktop shell.
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launch, open } from './harness';

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

describe('language', () => {
  it('switches to Chinese on demand and keeps it across a reload', async () => {
    const s = await open(browser);
    const chunks: string[] = [];
    s.page.on('request', (r) => chunks.push(r.url()));
    expect(await s.page.getByTestId('run').textContent()).toBe('Run');
    expect(chunks.some((u) => u.includes('zh-Hans'))).toBe(false);

    await s.page.getByRole('combobox', { name: 'Language' }).click();
    await s.page.getByRole('option', { name: '简体中文' }).click();
    await expect.poll(() => s.page.getByTestId('run').textContent()).toBe('运行');
    expect(chunks.some((u) => /zh-Hans-[\w-]{8}\.js$/.test(u))).toBe(true);
    expect(await s.page.evaluate(() => localStorage.getItem('tarnvik.locale'))).toBe('zh-Hans');

    await s.page.reload();
    expect(await s.page.getByTestId('run').textContent()).toBe('运行');
    expect(await s.page.getByRole('combobox', { name: '语言' }).textContent()).toBe('简体中文');
    await s.context.close();
  });

  it('starts in English when the stored language is not one offered', async () => {
    const s = await open(browser);
    await s.page.evaluate(() => localStorage.setItem('tarnvik.locale', 'pseudo'));
    await s.page.reload();
    expect(await s.page.getByTestId('run').textContent()).toBe('Run');
    await s.context.close();
  });
});

describe('theme', () => {
  it('applies a chosen theme at once and keeps it across a reload', async () => {
    const s = await open(browser);
    expect(await s.page.evaluate(() => localStorage.getItem('quenlith:mui-theme'))).toBe('foundation');
    const bodyBg = () => s.page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    expect(await bodyBg()).toBe('rgb(246, 247, 249)');
    await s.page.getByRole('combobox', { name: 'Theme' }).click();
    await s.page.getByRole('option', { name: 'Nord' }).click();
    await expect.poll(bodyBg).toBe('rgb(36, 41, 51)');
    await s.page.reload();
    expect(await bodyBg()).toBe('rgb(36, 41, 51)');
    expect(await s.page.evaluate(() => localStorage.getItem('quenlith:mui-theme'))).toBe('nord');
    await s.context.close();
  });
});

describe('without the desktop shell', () => {
  it('shows an error page and never sample data', async () => {
    const s = await open(browser, { shell: false });
    expect(await s.page.getByTestId('no-shell').textContent()).toContain('Tarnvik could not reach its back end');
    expect(await s.page.getByTestId('run').count()).toBe(0);
    await s.context.close();
  });
});
