// Tooltips of the top bar, the action bar and the drawer, made on first use: the buttons are named
// from the start, the tooltip shows on hover and on keyboard focus over the very element that was
// drawn, and goes with the pointer, the focus or Escape; menus made on first opening open again.
import { describe, expect, it } from 'vitest';
import { open, useBrowser } from './harness';
import { openDemo } from './fixtures';

const browser = useBrowser();

describe('tooltips made on first use', () => {
  it('name their buttons, show on hover over the same element and hide as the pointer leaves', async () => {
    const s = await open(browser, { demo: true });
    const p = s.page;
    await openDemo(p);
    const tooltip = p.getByRole('tooltip');
    expect(await tooltip.count()).toBe(0);
    // named by the title before any tooltip exists: the child's own name first, else the title
    const settings = p.getByRole('button', { name: 'Settings', exact: true });
    const drawer = p.getByRole('button', { name: 'Toggle branches drawer', exact: true });
    const home = p.getByTestId('home');
    expect(await home.getAttribute('aria-label')).toBe('Close repository and go to the start page');
    expect(await p.getByTestId('act-more').getAttribute('aria-label')).toBe('More actions');

    await settings.evaluate((el) => el.setAttribute('data-drawn', 'first'));
    await settings.hover();
    await expect.poll(() => tooltip.textContent()).toBe('Settings');
    expect(await settings.getAttribute('data-drawn')).toBe('first');
    await p.mouse.move(640, 700);
    await expect.poll(() => tooltip.count()).toBe(0);

    // the title can say more than the name: the shortcut shows in the tooltip only
    await drawer.hover();
    await expect.poll(() => tooltip.textContent()).toMatch(/^Toggle branches drawer {2}\S+/);
    await p.mouse.move(640, 700);
    await expect.poll(() => tooltip.count()).toBe(0);
    // a second hover shows it again
    await settings.hover();
    await expect.poll(() => tooltip.textContent()).toBe('Settings');
    await s.context.close();
  });

  it('show on keyboard focus only, and Escape hides them', async () => {
    const s = await open(browser, { demo: true });
    const p = s.page;
    await openDemo(p);
    const tooltip = p.getByRole('tooltip');
    // a click focuses without a tooltip once the pointer has gone, also when the menu it opened hands the
    // focus back: past the tooltip's delay, none shows
    await p.getByTestId('language').click();
    await p.keyboard.press('Escape');
    await p.mouse.move(640, 700);
    await p.getByRole('menu').waitFor({ state: 'detached' });
    await expect.poll(() => p.evaluate(() => document.activeElement?.getAttribute('data-testid'))).toBe('language');
    await p.waitForTimeout(400);
    expect(await tooltip.count()).toBe(0);
    // Tab from the language button reaches Settings: keyboard focus shows its tooltip
    await p.keyboard.press('Tab');
    expect(await p.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Settings');
    await expect.poll(() => tooltip.textContent()).toBe('Settings');
    await p.keyboard.press('Escape');
    await expect.poll(() => tooltip.count()).toBe(0);
    expect(await p.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Settings');
    await p.keyboard.press('Shift+Tab');
    await expect.poll(() => tooltip.textContent()).toMatch(/^Language/);
    // a button inside the child (the wrapper that keeps a disabled button's tooltip) shows it too
    await p.getByTestId('act-branch').focus();
    await expect.poll(() => tooltip.textContent()).toMatch(/^New branch {2}\S+/);
    await s.context.close();
  });

  it('menus made on first opening close and open again', async () => {
    const s = await open(browser, { demo: true });
    const p = s.page;
    await openDemo(p);
    for (let i = 0; i < 2; i++) {
      await p.getByTestId('act-more').click();
      await p.getByTestId('act-admin-remotes').waitFor();
      await p.keyboard.press('Escape');
      await expect.poll(() => p.getByTestId('act-admin-remotes').count()).toBe(0);
    }
    await p.getByTestId('act-more').click();
    await p.getByTestId('act-admin-remotes').click();
    await p.getByRole('dialog').waitFor();
    await s.context.close();
  });
});
