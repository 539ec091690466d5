// The history view driven as a user would: the lane graph, folding, search, focus, the filter
// popover and the commit menu; screenshots in light, dark and Chinese.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { repoAnswers, openFromStart, openDemo } from './fixtures';
import { open, shot, useBrowser } from './harness';
import { LANE_PALETTE, laneX } from '../../src/features/graph/rules';

const browser = useBrowser();

async function openGraph(page: Page) {
  await openDemo(page);
  await page.getByTestId('commit-graph').waitFor();
}

const rows = (page: Page) => page.getByTestId('commit-row');

interface DrawnNode {
  oid: string;
  kind: 'commit' | 'merge' | 'root' | null;
  lane: number;
  color: string;
}

/**
 * The node painted on the lanes' canvas for each row in the page, read from its pixels: at a lane's
 * centre a plain commit and a root are their colour, a merge is paper; 2 px off centre a plain commit
 * is still its colour where a root's dot has ended, and a merge's outline further out is its colour.
 * Rows whose node is an element (a fold toggle) read as kind null.
 */
function drawnNodes(page: Page): Promise<DrawnNode[]> {
  return page.getByTestId('graph-lanes').evaluate((canvas: HTMLCanvasElement, [xs, palette]) => {
    const g = canvas.getContext('2d')!;
    const box = canvas.getBoundingClientRect();
    const ratio = canvas.width / box.width;
    const at = (x: number, y: number) => {
      const d = g.getImageData(Math.floor(x * ratio), Math.floor(y * ratio), 1, 1).data;
      return { opaque: d[3] === 255, hex: `#${[d[0], d[1], d[2]].map((v) => v.toString(16).padStart(2, '0')).join('')}` };
    };
    return [...document.querySelectorAll<HTMLElement>('[data-testid="commit-row"]')].map((row): DrawnNode => {
      const r = row.getBoundingClientRect();
      const y = r.top + r.height / 2 - box.top;
      for (let lane = 0; lane < xs.length && xs[lane] < box.width; lane++) {
        const [mid, off] = [at(xs[lane], y), at(xs[lane] + 2, y)];
        // an edge through the lane is translucent; a node is opaque
        if (!mid.opaque) continue;
        const oid = row.dataset.oid!;
        if (palette.includes(mid.hex)) return { oid, kind: off.hex === mid.hex ? 'commit' : 'root', lane, color: mid.hex };
        const rim = [1, 2, 3, 4, 5].map((d) => at(xs[lane] + d, y).hex).find((hex) => palette.includes(hex));
        return { oid, kind: 'merge', lane, color: rim ?? '' };
      }
      return { oid: row.dataset.oid!, kind: null, lane: -1, color: '' };
    });
  }, [Array.from({ length: 16 }, (_, lane) => laneX(lane)), [...LANE_PALETTE]] as [number[], string[]]);
}

describe('history graph', () => {
  it('draws nodes by kind, folds a merge\'s side run and opens it again', async () => {
    const s = await open(browser, { demo: true });
    await openGraph(s.page);
    const p = s.page;
    expect(await rows(p).count()).toBe(30);
    // the merge with a side run is a fold button; the first commit is a hollow root
    const fold = p.getByTestId('fold-toggle');
    expect(await fold.getAttribute('aria-expanded')).toBe('true');
    expect(await fold.getAttribute('aria-label')).toBe('Collapse 3 commits under this merge (feature/palette)');
    const nodes = await drawnNodes(p);
    expect(nodes.filter((n) => n.kind === 'root').map((n) => n.oid)).toEqual([(await rows(p).last().getAttribute('data-oid'))!]);
    // lanes are coloured by the palette: the side run is lane 1, and every row but the fold's has a node
    expect(nodes.filter((n) => n.kind === 'commit' && n.color === '#0ea371').map((n) => n.lane)).toEqual([1, 1, 1]);
    expect(nodes.filter((n) => n.kind === null)).toHaveLength(1);
    await fold.click();
    await expect.poll(() => rows(p).count()).toBe(27);
    expect(await p.getByTestId('fold-toggle').getAttribute('aria-label')).toBe('Show 3 hidden commits (feature/palette)');
    expect(await p.getByTestId('fold-count').textContent()).toBe('+3');
    await p.getByTestId('fold-count').click();
    await expect.poll(() => rows(p).count()).toBe(30);
    await s.context.close();
  });

  it('the list handles its rows\' events: hover, the date\'s title, the "+n" ref menu, click, keys and the commit menu each reach the row under them', async () => {
    const s = await open(browser, { demo: true });
    await openGraph(s.page);
    const p = s.page;
    const row = (i: number) => rows(p).nth(i);
    const oid = (i: number) => row(i).getAttribute('data-oid');
    // hovering lights that row alone; its date gets the full date as its title
    await row(3).locator('.gr-date').hover();
    await expect.poll(() => p.locator('[data-testid="commit-row"][data-hovered]').evaluateAll((els) => els.map((e) => e.getAttribute('data-oid')))).toEqual([await oid(3)]);
    expect(await row(3).locator('.gr-date').getAttribute('title')).toMatch(/\d.* · /);
    expect(await row(4).locator('.gr-date').getAttribute('title')).toBeNull();
    // the "+n" chip opens the ref menu and leaves the row as it was
    const more = p.getByTestId('more-refs').first();
    const withMore = await p.locator('[data-testid="commit-row"]:has([data-testid="more-refs"])').first().getAttribute('data-oid');
    await more.click();
    await p.getByTestId('ref-menu').getByRole('menuitem').first().waitFor();
    expect(await p.locator(`[data-testid="commit-row"][data-oid="${withMore}"]`).getAttribute('aria-selected')).toBe('false');
    await p.keyboard.press('Escape');
    // a click selects the row it lands on; arrows move the focus; the commit menu opens for the row
    await row(5).locator('.gr-summary').click();
    expect(await row(5).getAttribute('aria-selected')).toBe('true');
    await p.keyboard.press('Escape');
    await row(6).focus();
    await p.keyboard.press('ArrowDown');
    expect(await p.evaluate(() => document.activeElement?.getAttribute('data-oid'))).toBe(await oid(7));
    await row(2).locator('.gr-sha').click({ button: 'right' });
    await p.getByTestId('commit-menu').waitFor();
    await p.getByTestId('menu-focus').click();
    await p.getByTestId('focus-banner').waitFor();
    await s.context.close();
  });

  it('search finds refs and authors, steps with Enter around the ends, dims the rest', async () => {
    const s = await open(browser, { demo: true });
    await openGraph(s.page);
    const p = s.page;
    await p.keyboard.press('Control+f');
    expect(await p.evaluate(() => document.activeElement?.getAttribute('data-testid'))).toBe('history-search');
    await p.keyboard.type('palette');
    // the branch name, the merge and the palette commits mention it
    await expect.poll(() => p.getByTestId('search-count').textContent()).toBe('1 of 5');
    const active = () => p.locator('[data-testid="commit-row"][data-active="true"]').getAttribute('data-oid');
    const first = await active();
    await p.keyboard.press('Shift+Enter');
    await expect.poll(() => p.getByTestId('search-count').textContent()).toBe('5 of 5');
    await p.keyboard.press('Enter');
    await expect.poll(() => p.getByTestId('search-count').textContent()).toBe('1 of 5');
    expect(await active()).toBe(first);
    expect(await p.locator('[data-testid="commit-row"] mark').count()).toBeGreaterThanOrEqual(3);
    const faded = await p.locator('[data-testid="commit-row"]').evaluateAll((els) => els.filter((e) => getComputedStyle(e).opacity === '0.35').length);
    expect(faded).toBe(25);
    await p.getByTestId('history-search').fill('nothing like this');
    await expect.poll(() => p.getByTestId('search-count').textContent()).toBe('No matches');
    await p.keyboard.press('Escape');
    expect(await p.getByTestId('history-search').inputValue()).toBe('');
    await expect.poll(() => p.getByTestId('search-count').count()).toBe(0);
    await s.context.close();
  });

  it('focus from a chip and from the commit menu shows the banner; Exit focus returns', async () => {
    const s = await open(browser, { demo: true });
    await openGraph(s.page);
    const p = s.page;
    await p.locator('[data-testid="ref-chip"][data-ref="refs/heads/feature/palette"]').click();
    await p.getByTestId('focus-banner').waitFor();
    expect(await p.getByTestId('focus-banner').textContent()).toContain('Focused on feature/palette — showing its history and the trunk');
    await expect.poll(() => rows(p).count()).toBe(20);
    await p.getByTestId('exit-focus').click();
    await expect.poll(() => rows(p).count()).toBe(30);
    // the commit menu below HEAD: cherry-pick names the branch, then rebase the commits above it
    await rows(p).nth(4).click({ button: 'right' });
    const menu = p.getByTestId('commit-menu');
    await menu.waitFor();
    expect(await menu.getByRole('menuitem').allTextContents()).toEqual([
      'View commit changes', 'Create tag here…', 'Cherry-pick onto feature/workspace', 'Rebase commits after here…', 'Focus this commit',
    ]);
    await p.keyboard.press('Escape');
    await s.context.close();
  });

  it('a ref name with markup is shown as text', async () => {
    const answers = repoAnswers('/r', { commits: 3 });
    const graph = (answers.repo_graph as { resolve: { refs: Array<Record<string, unknown>>; commits: Array<{ oid: string }> } }).resolve;
    graph.refs.push({ name: 'refs/heads/<img src=x onerror=alert(1)>', kind: 'local_branch', target: graph.commits[2].oid, symbolicTarget: null, upstream: null, ahead: 0, behind: 0, upstreamGone: false, merged: false });
    const s = await open(browser, { answers });
    await openFromStart(s);
    const chip = s.page.locator('[data-testid="ref-chip"]', { hasText: '<img' });
    expect(await chip.textContent()).toBe('<img src=x onerror=alert(1)>');
    expect(await s.page.locator('[data-testid="commit-graph"] img').count()).toBe(0);
    await s.context.close();
  });

  it.each([
    ['behind: pull is filled with the count, capped at 99', { upstream: 'origin/main', ahead: 0, behind: 120 }, 1,
      { pull: ['true', '99', 'Pull 120 commits from origin/main (Ctrl+Shift+L)'], push: [null, null, 'Nothing to push (Ctrl+Shift+P)'] }],
    ['ahead: push is filled with the count', { upstream: 'origin/main', ahead: 2, behind: 0 }, 1,
      { pull: [null, null, 'Nothing to pull (Ctrl+Shift+L)'], push: ['true', '2', 'Push 2 commits to origin/main (Ctrl+Shift+P)'] }],
    ['no upstream: push is filled without a badge', { upstream: null, ahead: 0, behind: 0 }, 1,
      { pull: [null, null, 'Nothing to pull (Ctrl+Shift+L)'], push: ['true', null, 'Publish this branch to origin (Ctrl+Shift+P)'] }],
    ['no remote at all: push says so and is not filled', { upstream: null, ahead: 0, behind: 0 }, 0,
      { pull: [null, null, 'Nothing to pull (Ctrl+Shift+L)'], push: [null, null, 'No remote yet — add one to publish (Ctrl+Shift+P)'] }],
  ] as const)('toolbar sync state — %s', async (_, sync, remotes, want) => {
    const answers = repoAnswers('/r', { commits: 3 });
    const status = { branch: 'main', files: [], ...sync };
    answers.repo_status = { resolve: status };
    answers.repo_overview = { resolve: { gitVersion: '2.39', status, commits: [] } };
    answers.repo_remotes = { resolve: remotes ? [{ name: 'origin', fetchUrl: 'x', pushUrl: 'x' }] : [] };
    const s = await open(browser, { answers });
    await openFromStart(s);
    const state = async (id: string) => {
      const b = s.page.getByTestId(id);
      await b.waitFor();
      const badge = b.getByTestId(`${id}-badge`);
      return [await b.getAttribute('data-filled'), (await badge.count()) ? await badge.textContent() : null, await b.getAttribute('aria-label')];
    };
    await expect.poll(() => state('act-push')).toEqual(want.push);
    expect(await state('act-pull')).toEqual(want.pull);
    await s.page.getByTestId('act-pull').click();
    await expect.poll(async () => (await s.calls()).some((c) => c.command === 'repo_pull')).toBe(true);
    await s.context.close();
  });

  it('the filter popover narrows the history through the back end and shows its summary', async () => {
    const s = await open(browser, { answers: repoAnswers('/r', { commits: 3 }) });
    await openFromStart(s);
    const p = s.page;
    const lastFilter = async () => {
      const calls = (await s.calls()).filter((c) => c.command === 'repo_graph');
      return calls.at(-1)?.args.filter;
    };
    await p.getByTestId('filter-button').click();
    await p.getByTestId('filter-popover').waitFor();
    await p.getByTestId('filter-message').fill('parser');
    await p.getByTestId('date-30').click();
    await expect.poll(lastFilter).toEqual({ author: '', grep: 'parser', path: '', since: '30 days ago', until: '' });
    expect(await p.getByTestId('filter-count').textContent()).toBe('2');
    await p.keyboard.press('Escape');
    await p.getByTestId('filter-summary').waitFor();
    expect(await p.getByTestId('filter-summary').textContent()).toContain('Filtered: “parser”  ·  last 30 days');
    await p.getByTestId('filter-clear').click();
    await expect.poll(lastFilter).toBeNull();
    expect(await p.getByTestId('filter-summary').count()).toBe(0);
    await s.context.close();
  });

  it('column widths are dragged within their limits and kept', async () => {
    const s = await open(browser, { demo: true });
    await openGraph(s.page);
    const p = s.page;
    const handle = await p.getByTestId('column-header').getByRole('separator').nth(3).boundingBox();
    await p.mouse.move(handle!.x + 6, handle!.y + 5);
    await p.mouse.down();
    await p.mouse.move(handle!.x - 200, handle!.y + 5, { steps: 4 });
    await p.mouse.up();
    await expect.poll(() => p.evaluate(() => localStorage.getItem('tarnvik.graphColumns'))).toBe('{"lanes":200,"sha":54,"author":96,"date":52}');
    await p.getByRole('button', { name: 'Row density' }).click();
    await expect.poll(async () => (await rows(p).first().boundingBox())?.height).toBe(18);
    await s.context.close();
  });

  it('a long history: a jump to the end shows its last rows, titles stay with their commits, a focused row scrolled away leaves no focus on another commit, edges can be pointed at again', async () => {
    const s = await open(browser, { demo: true });
    const p = s.page;
    await openDemo(p, '~/demo/large-20000');
    const list = p.getByTestId('commit-list');
    const third = rows(p).nth(2);
    const focused = await third.getAttribute('data-oid');
    await third.focus();
    // a cell's title is its own commit's, set when pointed at; once its row's element shows another
    // commit (scrolled under a still pointer, which sends no new event) the old title goes
    const summary = rows(p).nth(4).locator('.gr-summary');
    await p.mouse.move(1, 1);
    await summary.dispatchEvent('pointerover');
    await expect.poll(() => summary.getAttribute('title')).toBe(await summary.textContent());
    const titles = () => p.locator('.gr-list [title]').evaluateAll((els) => els.map((e) => [e.getAttribute('title'), e.textContent]));
    const top = await rows(p).first().getAttribute('data-oid');
    await list.evaluate((el) => { el.scrollTop += el.clientHeight / 2; });
    await expect.poll(() => rows(p).first().getAttribute('data-oid')).not.toBe(top);
    for (const [title, text] of await titles()) expect(title).toBe(text);
    // straight to the end, before the rows down there are built: they show once their band is
    await list.evaluate((el) => { el.scrollTop = el.scrollHeight; });
    const last = p.locator(`[data-testid="commit-row"][data-oid="${(19999).toString(16).padStart(40, '0')}"]`);
    await expect.poll(() => last.count()).toBe(1);
    expect(await last.locator('.gr-summary').textContent()).toBe('Main line change 19999');
    // the lanes' canvas moved with the rows: each row's node is painted beside it, by its kind
    const drawn = await drawnNodes(p);
    expect(drawn.length).toBeGreaterThan(10);
    for (const n of drawn) {
      const i = parseInt(n.oid, 16);
      const side = i % 40 >= 1 && i % 40 <= 6;
      expect([i, n.kind, n.lane]).toEqual([i, i === 19999 ? 'root' : i % 40 === 0 ? 'merge' : 'commit', side ? 1 : 0]);
    }
    // the focused row's element now shows another commit: Enter there must not open that one
    const active = await p.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset.oid ?? null);
    expect([null, focused]).toContain(active);
    // back at the top, each row shows its own commit, and once the scrolling settled the edges take the pointer
    await list.evaluate((el) => { el.scrollTop = 0; });
    await expect.poll(() => rows(p).first().getAttribute('data-oid')).toBe((0).toString(16).padStart(40, '0'));
    const shown = await rows(p).evaluateAll((els) => els.map((e) => [parseInt(e.getAttribute('data-oid')!, 16), e.querySelector('.gr-summary')!.textContent]));
    for (const [i, summary] of shown) expect(summary).toMatch(new RegExp(`(change|work) ${i}$|'topic-${i}'$`));
    await expect.poll(() => p.getByTestId('edge-hit').count()).toBeGreaterThan(10);
    await s.context.close();
  });
});

describe('history screenshots', () => {
  it.each([
    ['light', 'foundation', 'en'],
    ['dark', 'nord', 'en'],
    ['zh', 'foundation', 'zh-Hans'],
  ])('%s', async (name, theme, locale) => {
    const s = await open(browser, { demo: true, storage: { 'quenlith:mui-theme': theme, 'tarnvik.locale': locale } });
    await openGraph(s.page);
    await s.page.waitForTimeout(600);
    await shot(s.page, `history-${name}`);
    await s.page.locator('[data-testid="edge-hit"][data-branch="feature/palette"]').first().click({ force: true });
    await s.page.getByTestId('branch-card').waitFor();
    await s.page.getByTestId('filter-button').click();
    await s.page.waitForTimeout(400);
    await shot(s.page, `history-card-filter-${name}`);
    await s.context.close();
  });
});

describe('history at the smallest window', () => {
  it.each([
    ['light', 'foundation', 'en'],
    ['dark', 'nord', 'en'],
    ['zh', 'foundation', 'zh-Hans'],
  ])('%s: the summary keeps a readable width while the date and then the author give way', async (name, theme, locale) => {
    const s = await open(browser, { demo: true, viewport: { width: 900, height: 600 }, storage: { 'quenlith:mui-theme': theme, 'tarnvik.locale': locale } });
    await openGraph(s.page);
    const p = s.page;
    const row = rows(p).first();
    await expect.poll(async () => (await row.locator('.gr-subject').boundingBox())?.width ?? 0).toBeGreaterThanOrEqual(200);
    expect([await row.locator('.gr-sha').count(), await row.locator('.gr-author').count(), await row.locator('.gr-date').count()]).toEqual([1, 0, 0]);
    // the header shows the same columns: commit and SHA, each heading over its own cells
    expect(await p.getByTestId('column-header').getByRole('separator').count()).toBe(2);
    const sha = await row.locator('.gr-sha').boundingBox();
    const heading = await p.getByTestId('column-header').getByRole('separator').nth(1).boundingBox();
    expect(Math.abs(heading!.x + 6 - sha!.x)).toBeLessThanOrEqual(12);
    await shot(p, `history-narrow-${name}`);
    await s.context.close();
  });
});
