// Benchmark: scrolling the workspace's commit list of 100,000 rows in headless chromium, with the
// Long Tasks API watching the page's main thread. Prints the longest task and how many exceeded 50 ms.
// usage: node bench/virtual_scroll.mjs [built page folder]   (default: build/web-dist)
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { launchPage, serve } from './page.mjs';

const ROWS = 100000;
const root = resolve(process.argv[2] ?? join(import.meta.dirname, '../../../../build/web-dist'));
if (!existsSync(join(root, 'index.html'))) {
  console.error(`no built page in ${root}`);
  process.exit(2);
}
const server = await serve(root);
const { browser, page } = await launchPage();
await page.addInitScript((rows) => {
  // a profile that has seen the first-run dialog
  if (!localStorage.getItem('tarnvik.settings')) localStorage.setItem('tarnvik.settings', JSON.stringify({ onboarded: true }));
  const oid = (i) => i.toString(16).padStart(40, '0');
  const commits = Array.from({ length: rows }, (_, i) => ({
    oid: oid(i), parents: [oid(i + 1)], summary: `Commit number ${i}`,
    author: { name: 'Ann', email: 'ann@example.org', time: 1797400000 - i * 60, offsetMinutes: 0 },
  }));
  const status = { branch: 'main', upstream: null, ahead: 0, behind: 0, files: [] };
  const answers = {
    'dialog:open': '/bench', repo_root: '/bench', journal_load: null, repo_status: status, repo_watch: 1,
    repo_overview: { gitVersion: '', status, commits: commits.slice(0, 20) },
    repo_graph: { defaultBranch: 'main', baseBranch: 'main', refs: [], commits, layout: { commits: [], edges: [], laneCount: 1, foldable: [] }, omittedBranches: [], strandedTips: [] },
    repo_conflict_state: null, repo_remotes: [], repo_stash_list: [], repo_submodules: [],
  };
  window.__TARNVIK__ = Object.freeze({
    invoke: (name) => Promise.resolve(answers[name] ?? null),
    listen: () => Promise.resolve(1),
    unlisten: () => Promise.resolve(),
    shell: (name) => Promise.resolve(answers[name] ?? null),
  });
  window.__longTasks = [];
  new PerformanceObserver((list) => window.__longTasks.push(...list.getEntries().map((e) => e.duration))).observe({ type: 'longtask', buffered: false });
}, ROWS);
await page.goto(`http://127.0.0.1:${server.address().port}/`);
await page.getByTestId('welcome-open').click();
await page.getByTestId('workspace').waitFor({ timeout: 60000 });
await page.evaluate(() => { window.__longTasks = []; });
const list = page.getByTestId('commit-list');
await list.hover();
const started = Date.now();
// one notch of a mouse wheel at a time, as a user scrolls
for (let i = 0; i < 600; i++) await page.mouse.wheel(0, 120);
// a jump to the end and back, as dragging the scroll bar does
await list.evaluate((el) => el.scrollTo(0, el.scrollHeight));
await page.waitForTimeout(200);
await list.evaluate((el) => el.scrollTo(0, 0));
await page.waitForTimeout(500);
const tasks = await page.evaluate(() => window.__longTasks);
const rendered = await page.getByTestId('commit-row').count();
console.log(`virtual list of ${ROWS} rows: ${rendered} rows in the page; scrolled for ${Date.now() - started} ms`);
console.log(`long tasks while scrolling: ${tasks.length}; longest ${tasks.length ? Math.max(...tasks).toFixed(1) : 0} ms; over 50 ms: ${tasks.filter((t) => t > 50).length}`);
await browser.close();
server.close();
