// What the page benchmarks share: the built page served on a loopback port, and a headless chromium page
// at the window's size.
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' };

/** Serves the built page in root; answers the server (its port in server.address().port). */
export async function serve(root) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    const file = join(root, path === '/' ? 'index.html' : path);
    if (!file.startsWith(root) || !existsSync(file)) return void res.writeHead(404).end();
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' }).end(readFileSync(file));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return server;
}

/** Headless chromium with one page at the window's size. */
export async function launchPage() {
  const browser = await chromium.launch({ executablePath: process.env.TARNVIK_CHROMIUM ?? '/usr/bin/chromium', args: ['--no-sandbox'] });
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  return { browser, page };
}

/** Builds the page with the demo back end into a new temp folder named from prefix; answers the folder. */
export function buildDemo(prefix) {
  const root = mkdtempSync(join(tmpdir(), prefix));
  execFileSync('npx', ['vite', 'build', '--mode', 'demo', '--logLevel', 'error', '--outDir', root, '--emptyOutDir'], { cwd: resolve(import.meta.dirname, '..'), stdio: 'inherit' });
  return root;
}

/** Loads the served page and opens the demo repository at the typed path from the start page. */
export async function openDemo(page, server, typed) {
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.getByTestId('welcome-open').click();
  await page.getByTestId('welcome-path').fill(typed);
  await page.getByTestId('welcome-path').press('Enter', { timeout: 120000 });
}

/**
 * A fresh page with the demo's large-views repository open; each answer's arrival (window.__viewMeasure),
 * long tasks from the start (window.__longTasks), and window.__watchPaint(kind, selector): the first frame
 * after an answer of that kind arrived that shows the selector, with the diff batches answered by then.
 */
export async function openLargeViews(browser, server) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.addInitScript(() => {
    if (!localStorage.getItem('tarnvik.settings')) localStorage.setItem('tarnvik.settings', JSON.stringify({ onboarded: true }));
    window.__viewMeasure = {};
    window.__longTasks = [];
    new PerformanceObserver((list) => window.__longTasks.push(...list.getEntries().map((e) => e.duration))).observe({ type: 'longtask', buffered: false });
    window.__watchPaint = (kind, selector) => {
      window.__painted = undefined;
      // frames whose work on the page began after the answer arrived and that did not draw the rows (a
      // frame's animation callbacks run first in its work; their timestamp is the frame's begin time)
      let framesBefore = 0;
      let done = false;
      // the frame in progress, from its first animation callback to its resize observations (after every
      // animation callback and the layout): rows put in by a later callback of the same frame (a view that
      // draws once per frame) are drawn by that frame too
      let open = null;
      const finish = (arrived, frame) => {
        done = true;
        mutations.disconnect();
        frameEnd.disconnect();
        sentinel.remove();
        // the paint is over when a task queued from the frame runs
        const ch = new MessageChannel();
        ch.port1.onmessage = () => { window.__painted = { ...arrived, frameAt: frame.at, frameBegin: frame.begin, framesBefore, paintedAt: performance.now(), batches: window.__viewMeasure.diffFiles?.count ?? 0 }; };
        ch.port2.postMessage(0);
      };
      const shown = () => window.__viewMeasure[kind] && document.querySelector(selector);
      const mutations = new MutationObserver(() => { if (open && !done && shown()) finish(window.__viewMeasure[kind], open); });
      mutations.observe(document.body, { childList: true, subtree: true });
      const sentinel = document.createElement('div');
      sentinel.style.cssText = 'position:fixed;left:0;top:0;height:0;width:1px;visibility:hidden;pointer-events:none';
      document.body.append(sentinel);
      const frameEnd = new ResizeObserver(() => {
        if (open?.arrived) framesBefore++;
        open = null;
      });
      frameEnd.observe(sentinel);
      const watch = (frameBegin) => {
        if (done) return;
        const frame = { begin: frameBegin, at: performance.now(), arrived: !!window.__viewMeasure[kind] };
        if (shown()) return finish(window.__viewMeasure[kind], frame);
        open = frame;
        sentinel.style.width = sentinel.style.width === '1px' ? '2px' : '1px';
        requestAnimationFrame(watch);
      };
      requestAnimationFrame(watch);
    };
  });
  await openDemo(page, server, '~/demo/large-views');
  await page.getByTestId('workspace').waitFor({ timeout: 120000 });
  // the first waitForFunction puts playwright's script into the page (~15 ms of the main thread): here,
  // not inside the window a benchmark measures next
  await page.waitForFunction(() => true);
  return page;
}

/**
 * Records the page's main thread (chromium's trace of its tasks) until the answer is painted; answers
 * stop(painted) giving the main thread's busy time between painted.arrivedAt and painted.paintedAt (the
 * tasks' durations clipped to that window: the rest of the answer's own task, React's, the frame's style,
 * layout and paint), the longest of those tasks and the answer's own task's part. Only top-level tasks are traced, to disturb little.
 */
export async function traceMainThread(page) {
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on('Tracing.dataCollected', (d) => events.push(...d.value));
  await cdp.send('Tracing.start', { traceConfig: { recordMode: 'recordAsMuchAsPossible', includedCategories: ['toplevel', 'blink.user_timing', ...(process.env.BENCH_TASKS ? ['devtools.timeline'] : [])] }, transferMode: 'ReportEvents' });
  // a mark ties the trace's clock to the page's
  const markAt = await page.evaluate(() => performance.mark('__bench_clock').startTime);
  return async (painted) => {
    const done = new Promise((r) => cdp.once('Tracing.tracingComplete', r));
    await cdp.send('Tracing.end');
    await done;
    await cdp.detach();
    const mark = events.find((e) => e.name === '__bench_clock');
    if (!mark) return null;
    const at = (ms) => mark.ts + (ms - markAt) * 1000;
    const [a, b] = [at(painted.arrivedAt), at(painted.paintedAt)];
    // the main thread's tasks in the window (a task nested in another is part of it)
    const spans = events
      .filter((e) => e.ph === 'X' && e.pid === mark.pid && e.tid === mark.tid && e.dur && /RunTask$/.test(e.name))
      .map((e) => [Math.max(e.ts, a), Math.min(e.ts + e.dur, b)])
      .filter(([s, t]) => t > s)
      .sort((x, y) => x[0] - y[0]);
    const merged = [];
    for (const [s, t] of spans) {
      const last = merged.at(-1);
      if (last && s <= last[1]) last[1] = Math.max(last[1], t);
      else merged.push([s, t]);
    }
    const lengths = merged.map(([s, t]) => (t - s) / 1000);
    if (process.env.BENCH_TASKS) {
      // what ran in each task, for a closer look
      const inner = (s, t) => [...events.filter((e) => e.ph === 'X' && e.pid === mark.pid && e.tid === mark.tid && e.ts >= s && e.ts + (e.dur ?? 0) <= t && !/RunTask$/.test(e.name) && e.dur > 300)
        .reduce((m, e) => m.set(e.name, (m.get(e.name) ?? 0) + e.dur / 1000), new Map())].map(([k, v]) => `${k} ${v.toFixed(1)}`).join(', ');
      for (const e of events) if (e.name === 'UpdateLayoutTree' && e.ts >= a && e.ts <= b && e.tid === mark.tid) console.log('  style', ((e.ts - a) / 1000).toFixed(1), (e.dur / 1000).toFixed(1), JSON.stringify(e.args?.elementCount ?? e.args));
      for (const e of events) if (e.name === 'Layout' && e.ts >= a && e.ts <= b && e.tid === mark.tid) console.log('  layout', ((e.ts - a) / 1000).toFixed(1), (e.dur / 1000).toFixed(1), JSON.stringify(e.args?.beginData), JSON.stringify(e.args?.endData?.root?.length));
      console.log(merged.map(([s, t]) => `  +${((s - a) / 1000).toFixed(1)} ${((t - s) / 1000).toFixed(1)} ms: ${inner(s - 1, t + 1)}`).join('\n'));
    }
    // the rest of the task the answer arrived in (its handlers and what React draws in it)
    const answer = merged.length && merged[0][0] <= a ? lengths[0] : 0;
    return { busy: lengths.reduce((x, y) => x + y, 0), longest: Math.max(0, ...lengths), tasks: merged.length, answer };
  };
}

/** The frame figures of a painted answer as the benchmarks print them. */
export function frameFigures(m, main) {
  const late = `${m.framesBefore} frame${m.framesBefore === 1 ? '' : 's'} ran between the answer and the one that drew the rows` +
    ` (that one's begin time: ${(m.frameBegin - m.arrivedAt).toFixed(1)} ms after the answer)`;
  return main
    ? `${late}; main thread busy ${main.busy.toFixed(1)} ms in that window (the answer's own task ${main.answer.toFixed(1)} ms after its arrival; ${main.tasks} tasks, longest ${main.longest.toFixed(1)} ms)`
    : late;
}

/**
 * The big views' first-screen scenarios: [answer kind, selector of the first rows, action that opens it].
 * "whole" expects the hunk view already open; "commitlines" waits for the commit detail's first diff lines.
 */
export function viewScenarios(page, commitLinesKind = 'commitDiffStat') {
  const more = async (id) => { await page.getByTestId('act-more').click(); await page.getByTestId(id).click(); };
  return {
    diff: ['fileDiff', '[data-testid="diff-body"] [data-kind]', () => page.locator('[data-testid="unstaged-row"]').first().click()],
    whole: ['fileDiff', '[data-testid="diff-body"] [data-kind]', () => page.getByTestId('diff-expand').click()],
    commit: ['commitDiffStat', '[data-testid="commit-detail"] [data-testid="diff-file-row"]', () => page.getByTestId('commit-row').nth(2).click()],
    commitlines: [commitLinesKind, '[data-testid="commit-detail"] [data-kind]', () => page.getByTestId('commit-row').nth(2).click()],
    compare: ['compareStat', '[data-testid="compare-file"]', () => more('act-compare-dialog')],
    blame: ['blame', '[data-testid="blame-row"]', () => more('act-blame')],
    insights: ['insights', '[data-testid="insights-tile"]', () => more('act-insights-dialog')],
  };
}
