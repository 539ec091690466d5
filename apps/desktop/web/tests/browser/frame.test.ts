// Language and theme switching with persistence, and the page without the desktop shell.
import { describe, expect, it } from 'vitest';
import { open, useBrowser } from './harness';

const browser = useBrowser();

const tagline = (s: Awaited<ReturnType<typeof open>>) => s.page.getByTestId('welcome').locator('h1 + p').textContent();

describe('language', () => {
  it('switches to Chinese on demand, sets the page language and keeps it across a reload', async () => {
    const s = await open(browser);
    const chunks: string[] = [];
    s.page.on('request', (r) => chunks.push(r.url()));
    expect(await tagline(s)).toBe('Your branches, mapped.');
    expect(await s.page.evaluate(() => document.documentElement.lang)).toBe('en');
    expect(chunks.some((u) => u.includes('zh-Hans'))).toBe(false);

    await s.page.getByRole('button', { name: 'Language: English' }).click();
    await s.page.getByRole('menuitem', { name: '简体中文' }).click();
    await expect.poll(() => tagline(s)).toBe('你的分支，一目了然。');
    expect(chunks.some((u) => /zh-Hans-[\w-]{8}\.js$/.test(u))).toBe(true);
    expect(await s.page.evaluate(() => localStorage.getItem('tarnvik.locale'))).toBe('zh-Hans');
    expect(await s.page.evaluate(() => document.documentElement.lang)).toBe('zh-Hans');

    await s.page.reload();
    await expect.poll(() => tagline(s)).toBe('你的分支，一目了然。');
    expect(await s.page.getByRole('button', { name: '语言: 简体中文' }).textContent()).toBe('中');
    expect(await s.page.evaluate(() => document.documentElement.lang)).toBe('zh-Hans');
    await s.context.close();
  });

  it('starts in English when the stored language is not one offered', async () => {
    const s = await open(browser, { storage: { 'tarnvik.locale': 'pseudo' } });
    expect(await tagline(s)).toBe('Your branches, mapped.');
    await s.context.close();
  });
});

describe('theme', () => {
  it('applies a theme chosen in the settings at once and keeps it across a reload', async () => {
    const s = await open(browser);
    expect(await s.page.evaluate(() => localStorage.getItem('quenlith:mui-theme'))).toBe('foundation');
    const bodyBg = () => s.page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    expect(await bodyBg()).toBe('rgb(246, 247, 249)');
    await s.page.getByRole('button', { name: 'Settings' }).click();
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
  it('the desktop build says so instead of showing sample data', async () => {
    const s = await open(browser, { shell: false });
    await s.page.getByTestId('no-shell').waitFor();
    expect(await s.page.getByTestId('welcome').count()).toBe(0);
    await s.context.close();
  });
});
