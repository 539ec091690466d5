// Benchmark: the big views against the demo back end's generated "large-views" repository in headless
// chromium: the diff viewer on a 100,000-line file with a change every 100 lines (hunks, then the whole
// file), the commit detail of a commit touching 5,000 files, the compare view of two refs changing 5,000
// files, a blame of 20,000 lines and the insights of 200,000 commits.
// 1. The page's work from the answer's arrival to the first painted rows, against the time the browser
//    takes to parse that answer's JSON (ratio in one run; goal: at most 1).
//    Beside it: how many frames began between the answer and the frame that drew the rows (goal: none),
//    and the main thread's busy time in that window, from chromium's trace of its tasks (BENCH_NO_TRACE=1
//    leaves the trace out).
// 2. Scrolling each list from the top to the bottom (wheel notches, jumps through the list, the end and
//    back), with the Long Tasks API watching the main thread (goal: no task over 50 ms).
// usage: node bench/big_views.mjs [diff] [whole] [commit] [compare] [blame] [insights]   (all when none is named;
//        builds the demo page into a temp folder first)
import { rmSync } from 'node:fs';
import { buildDemo, frameFigures, launchPage, openLargeViews, serve, traceMainThread } from './page.mjs';

const ALL = ['diff', 'whole', 'commit', 'compare', 'blame', 'insights'];
const chosen = process.argv.slice(2).filter((a) => ALL.includes(a));
const scenarios = chosen.length ? chosen : ALL;
const root = buildDemo('tarnvik-views-bench-');
const server = await serve(root);
const { browser, page: first } = await launchPage();
await first.close();

/** A fresh page with the large-views repository open; answers and long tasks recorded from the start. */
async function openRepo() {
  return openLargeViews(browser, server);
}

/** Starts watching for the first paint of kind's answer, runs act, and prints the figure. */
async function firstPaint(page, label, kind, selector, act) {
  // a second answer of the same kind (the whole file after the hunks) is measured on its own
  await page.evaluate(([k, s]) => { delete window.__viewMeasure[k]; window.__watchPaint(k, s); }, [kind, selector]);
  const stopTrace = process.env.BENCH_NO_TRACE ? null : await traceMainThread(page);
  const clicked = Date.now();
  await act();
  await page.waitForFunction(() => window.__painted !== undefined, null, { timeout: 180000 });
  const m = await page.evaluate(() => window.__painted);
  const shown = Date.now() - clicked;
  const work = m.paintedAt - m.arrivedAt;
  console.log(`${label}: answer ${(m.bytes / 1e6).toFixed(2)} MB; JSON parse ${m.parseMs.toFixed(1)} ms; ` +
    `answer to first painted rows ${work.toFixed(1)} ms (to the frame that draws them ${(m.frameAt - m.arrivedAt).toFixed(1)} ms); ` +
    `ratio ${(work / m.parseMs).toFixed(2)} (goal <= 1); click to first screen ${shown} ms`);
  // what users feel for answers that parse within a frame: no frame skipped, little work before the paint
  console.log(`${label}: ${frameFigures(m, stopTrace && (await stopTrace(m)))}`);
}

/** Scrolls the list holding rows (wheel notches, ten jumps, the end and back) and prints the long tasks. */
async function scrollThrough(page, label, rows, notches = 400) {
  await page.waitForTimeout(800);
  await page.evaluate(() => { window.__longTasks = []; });
  const row = page.locator(rows).first();
  await row.hover();
  const scroller = await row.evaluateHandle((el) => {
    let s = el.parentElement;
    while (s && !(s.scrollHeight > s.clientHeight + 1 && ['auto', 'scroll'].includes(getComputedStyle(s).overflowY))) s = s.parentElement;
    return s ?? document.scrollingElement;
  });
  const started = Date.now();
  for (let i = 0; i < notches; i++) await page.mouse.wheel(0, 120);
  for (let j = 1; j <= 10; j++) {
    await scroller.evaluate((el, f) => el.scrollTo(0, (el.scrollHeight - el.clientHeight) * f), j / 10);
    await page.waitForTimeout(60);
  }
  await page.waitForTimeout(300);
  const atEnd = await page.locator(rows).last().textContent();
  await scroller.evaluate((el) => el.scrollTo(0, 0));
  await page.waitForTimeout(500);
  const tasks = await page.evaluate(() => window.__longTasks);
  const shown = await page.locator(rows).count();
  console.log(`${label}: scrolled top to bottom and back in ${Date.now() - started} ms; ${shown} rows in the page; last row at the end "${(atEnd ?? '').trim().slice(0, 48)}"`);
  console.log(`${label}: long tasks while scrolling: ${tasks.length}; longest ${tasks.length ? Math.max(...tasks).toFixed(1) : 0} ms; over 50 ms: ${tasks.filter((t) => t > 50).length}`);
}

async function moreMenu(page, id) {
  await page.getByTestId('act-more').click();
  await page.getByTestId(id).click();
}

const runs = {
  async diff(page) {
    await firstPaint(page, 'diff viewer, 1,000 hunks of a 100,000-line file', 'fileDiff', '[data-testid="diff-body"] [data-kind]', () =>
      page.locator('[data-testid="unstaged-row"]').first().click());
    await scrollThrough(page, 'diff viewer, hunks', '[data-testid="diff-body"] [data-kind]');
  },
  async whole(page) {
    await page.locator('[data-testid="unstaged-row"]').first().click();
    await page.locator('[data-testid="diff-body"] [data-kind]').first().waitFor({ timeout: 120000 });
    await firstPaint(page, 'diff viewer, whole 100,000-line file', 'fileDiff', '[data-testid="diff-body"] [data-kind]', () => page.getByTestId('diff-expand').click());
    await scrollThrough(page, 'diff viewer, whole file', '[data-testid="diff-body"] [data-kind]', 600);
  },
  async commit(page) {
    await firstPaint(page, 'commit detail, 5,000 files (statistics answer)', 'commitDiffStat', '[data-testid="commit-detail"] [data-testid="diff-file-row"]', () =>
      page.getByTestId('commit-row').nth(2).click());
    await page.locator('[data-testid="commit-detail"] [data-kind]').first().waitFor({ timeout: 120000 });
    const loaded = await page.evaluate(() => window.__viewMeasure.diffFiles);
    console.log(`commit detail: ${loaded?.count ?? 0} file batches answered before the first diff lines showed`);
    await scrollThrough(page, 'commit detail, 5,000 files', '[data-testid="commit-detail"] [data-testid="multi-file-diff"] [data-kind], [data-testid="commit-detail"] [data-testid="diff-file-row"]', 600);
    const after = await page.evaluate(() => window.__viewMeasure.diffFiles);
    console.log(`commit detail: ${after?.count ?? 0} file batches answered by the end`);
  },
  async compare(page) {
    // "click to first screen" is the time from opening the comparison to its first painted file rows
    await firstPaint(page, 'compare view, 5,000 files (statistics answer)', 'compareStat', '[data-testid="compare-file"]', () => moreMenu(page, 'act-compare-dialog'));
    await scrollThrough(page, 'compare view, 5,000 files', '[data-testid="compare-file"]', 600);
  },
  async blame(page) {
    await firstPaint(page, 'blame, 20,000 lines', 'blame', '[data-testid="blame-row"]', () => moreMenu(page, 'act-blame'));
    await scrollThrough(page, 'blame, 20,000 lines', '[data-testid="blame-row"]', 600);
  },
  async insights(page) {
    await firstPaint(page, 'insights, 200,000 commits', 'insights', '[data-testid="insights-tile"]', () => moreMenu(page, 'act-insights-dialog'));
    const answer = await page.evaluate(() => window.__viewMeasure.insights);
    console.log(`insights: the answer is an aggregate of ${(answer.bytes / 1e3).toFixed(1)} kB whatever the history's length`);
  },
};

try {
  for (const name of scenarios) {
    const page = await openRepo();
    console.log(`== ${name}`);
    await runs[name](page);
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
  rmSync(root, { recursive: true, force: true });
}
