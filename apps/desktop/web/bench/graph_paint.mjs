// Benchmark: the commit graph of a 100,000-commit history from the demo back end in headless chromium.
// 1. The page's work from the graph answer's arrival to the first painted rows, against the time the
//    browser takes to parse that answer's JSON (ratio in one run; goal: at most 1).
// 2. Scrolling the history from the top to the bottom (wheel notches, a fling of three screens a frame to the
//    end, then a jump back to the top),
//    with the Long Tasks API watching the main thread (goal: no task over 50 ms).
// usage: node bench/graph_paint.mjs [commits] [--dist DIR]   (builds the demo page into a temp folder first,
//        unless DIR holds a built demo page)
import { rmSync } from 'node:fs';
import { buildDemo, launchPage, openDemo, serve } from './page.mjs';

const distArg = process.argv.indexOf('--dist');
const dist = distArg > 0 ? process.argv[distArg + 1] : null;
const COMMITS = Number(process.argv[2] && distArg !== 2 ? process.argv[2] : 100000);
const root = dist ?? buildDemo('tarnvik-graph-bench-');

const server = await serve(root);
const { browser, page } = await launchPage();
await page.addInitScript(() => {
  // a profile that has seen the first-run dialog
  if (!localStorage.getItem('tarnvik.settings')) localStorage.setItem('tarnvik.settings', JSON.stringify({ onboarded: true }));
  window.__graphMeasure = {};
  window.__longTasks = [];
  new PerformanceObserver((list) => window.__longTasks.push(...list.getEntries().map((e) => e.duration))).observe({ type: 'longtask', buffered: false });
  // The first frame that shows commit rows after the answer arrived: checked at every frame, and the
  // paint is over when a task queued from that frame runs.
  const watch = () => {
    const arrived = performance.getEntriesByName('tarnvik:graph-answer')[0];
    if (arrived && document.querySelector('[data-testid="commit-row"]')) {
      const ch = new MessageChannel();
      ch.port1.onmessage = () => { window.__graphMeasure.paintedAt = performance.now(); window.__graphMeasure.arrivedAt = arrived.startTime; };
      ch.port2.postMessage(0);
      return;
    }
    requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
});
await openDemo(page, server, `~/demo/large-${COMMITS}`);
// polled on a timer: a poll in every frame would run inside the window measured
await page.waitForFunction(() => window.__graphMeasure.paintedAt !== undefined, null, { timeout: 120000, polling: 100 });
const m = await page.evaluate(() => window.__graphMeasure);
const work = m.paintedAt - m.arrivedAt;
console.log(`graph of ${COMMITS} commits: answer ${(m.bytes / 1e6).toFixed(1)} MB; JSON parse ${m.parseMs.toFixed(1)} ms; ` +
  `answer to first painted rows ${work.toFixed(1)} ms; ratio ${(work / m.parseMs).toFixed(2)} (goal <= 1)`);

await page.waitForTimeout(500);
await page.evaluate(() => { window.__longTasks = []; });
const graph = page.getByTestId('commit-list');
await graph.hover();
const started = Date.now();
// a user's wheel at the top, then a fling to the very bottom (three screens a frame) and a jump back
for (let i = 0; i < 300; i++) await page.mouse.wheel(0, 120);
await graph.evaluate((el) => new Promise((done) => {
  const step = () => {
    if (el.scrollTop + el.clientHeight >= el.scrollHeight - 1) return void setTimeout(done, 300);
    el.scrollTop += 3 * el.clientHeight;
    requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
}));
const atEnd = await page.locator('[data-testid="commit-row"]').last().getAttribute('data-oid');
await graph.evaluate((el) => el.scrollTo(0, 0));
await page.waitForTimeout(500);
const tasks = await page.evaluate(() => window.__longTasks);
const rows = await page.getByTestId('commit-row').count();
console.log(`scrolled top to bottom and back in ${Date.now() - started} ms; ${rows} rows in the page; last row at the end ${parseInt(atEnd ?? '0', 16)}`);
console.log(`long tasks while scrolling: ${tasks.length}; longest ${tasks.length ? Math.max(...tasks).toFixed(1) : 0} ms; over 50 ms: ${tasks.filter((t) => t > 50).length}`);
await browser.close();
server.close();
if (!dist) rmSync(root, { recursive: true, force: true });
