// Serves the built page on loopback for the browser tests, with the content security policy the
// desktop program applies. Uses the CMake build output when given, else builds into a temp folder.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import type { TestProject } from 'vitest/node';

const WEB = resolve(__dirname, '../..');
const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
};

declare module 'vitest' {
  export interface ProvidedContext {
    baseUrl: string;
    demoUrl: string;
  }
}

const servers: Server[] = [];
const built: string[] = [];

function build(mode: string): string {
  const out = mkdtempSync(join(tmpdir(), `tarnvik-web-${mode}-`));
  built.push(out);
  execFileSync('npx', ['vite', 'build', '--mode', mode, '--logLevel', 'error', '--outDir', out, '--emptyOutDir'], {
    cwd: WEB,
    stdio: 'inherit',
  });
  return out;
}

async function serve(root: string, csp: string): Promise<string> {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    if (!file.startsWith(root) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream', 'content-security-policy': csp });
    res.end(readFileSync(file));
  });
  servers.push(server);
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  const address = server.address();
  if (!address || typeof address === 'string') throw new Error('no server address');
  return `http://127.0.0.1:${address.port}/`;
}

export async function setup(project: TestProject) {
  let dist = process.env.TARNVIK_WEB_DIST;
  if (!dist || !existsSync(join(dist, 'index.html'))) dist = build('production');
  const config = JSON.parse(readFileSync(join(WEB, 'app-config.json'), 'utf8')) as { contentSecurityPolicy: string[] };
  const csp = config.contentSecurityPolicy.join('; ');
  project.provide('baseUrl', await serve(dist, csp));
  // The same page built for a plain browser, answering from the demo back end.
  project.provide('demoUrl', await serve(build('demo'), csp));
}

export async function teardown() {
  await Promise.all(servers.map((s) => new Promise((r) => s.close(r))));
  for (const dir of built) rmSync(dir, { recursive: true, force: true });
}
