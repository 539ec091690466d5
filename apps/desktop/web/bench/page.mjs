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
      const watch = () => {
        const arrived = window.__viewMeasure[kind];
        if (arrived && document.querySelector(selector)) {
          // the frame that draws them starts now; the paint is over when a task queued from it runs
          const frameAt = performance.now();
          const ch = new MessageChannel();
          ch.port1.onmessage = () => { window.__painted = { ...arrived, frameAt, paintedAt: performance.now(), batches: window.__viewMeasure.diffFiles?.count ?? 0 }; };
          ch.port2.postMessage(0);
          return;
        }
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
