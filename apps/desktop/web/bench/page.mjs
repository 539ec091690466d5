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
