// Headless chromium with a scripted stand-in for the desktop shell's injected global.
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, inject } from 'vitest';

export const CHROMIUM = process.env.TARNVIK_CHROMIUM ?? '/usr/bin/chromium';

export async function launch(): Promise<Browser> {
  // launch() gives every browser a fresh temporary profile
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
}

/** The calling test file's browser: launched before its tests, closed after them. */
export function useBrowser(): Pick<Browser, 'newContext'> {
  let browser: Browser | undefined;
  beforeAll(async () => {
    browser = await launch();
  });
  afterAll(async () => {
    await browser?.close();
  });
  return {
    newContext: (...args) => {
      if (!browser) throw new Error('the browser is launched in beforeAll');
      return browser.newContext(...args);
    },
  };
}

/** What the stand-in answers per command: a result, a rejection value, or never. */
export type Answer = { resolve: unknown } | { reject: unknown } | { hang: true };

export interface Recorded {
  command?: string;
  shell?: string;
  args: Record<string, unknown>;
}

function installStandIn(answers: Record<string, Answer>) {
  const w = window as unknown as Record<string, unknown>;
  const stub = {
    calls: [] as unknown[],
    answers,
    events: [] as unknown[],
    listeners: new Map<number, { event: string; handler: (e: unknown) => void }>(),
    nextId: 1,
    emit(event: string, payload: unknown) {
      for (const [id, l] of stub.listeners) if (l.event === event) l.handler({ event, id, payload });
    },
  };
  const answer = (name: string) => {
    const a = stub.answers[name] as { resolve?: unknown; reject?: unknown; hang?: boolean } | undefined;
    if (!a) return Promise.resolve(null);
    if (a.hang) return new Promise(() => undefined);
    if ('reject' in a) return Promise.reject(a.reject);
    return Promise.resolve(a.resolve);
  };
  w.__stub = stub;
  w.__TARNVIK__ = Object.freeze({
    invoke(command: string, args: Record<string, unknown> = {}) {
      stub.calls.push({ command, args: JSON.parse(JSON.stringify(args)) });
      return answer(command);
    },
    listen(event: string, handler: (e: unknown) => void) {
      const id = stub.nextId++;
      stub.listeners.set(id, { event, handler });
      return Promise.resolve(id);
    },
    unlisten(id: number) {
      stub.listeners.delete(id);
      return Promise.resolve();
    },
    shell(operation: string, args: Record<string, unknown> = {}) {
      stub.calls.push({ shell: operation, args });
      return answer(operation);
    },
  });
  // record the in-page error actions the way the application root receives them
  window.addEventListener('tarnvik:error-action', (e) => stub.events.push((e as CustomEvent).detail));
}

export interface Session {
  context: BrowserContext;
  page: Page;
  calls(): Promise<Recorded[]>;
  answer(name: string, a: Answer): Promise<void>;
  errorActions(): Promise<unknown[]>;
  emit(event: string, payload: unknown): Promise<void>;
}

export async function open(
  browser: Pick<Browser, 'newContext'>,
  options: {
    answers?: Record<string, Answer>;
    shell?: boolean;
    fakeClock?: boolean;
    demo?: boolean;
    storage?: Record<string, string>;
    viewport?: { width: number; height: number };
    /** Leave the first-run dialog to open (by default the page starts as onboarded). */
    onboarding?: boolean;
  } = {},
): Promise<Session> {
  const context = await browser.newContext({ viewport: options.viewport ?? { width: 1280, height: 800 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error('page error:', e));
  if (options.shell !== false && !options.demo) await page.addInitScript(installStandIn, options.answers ?? {});
  const storage = { ...(options.storage ?? {}) };
  if (!options.onboarding) {
    const stored = storage['tarnvik.settings'] ? (JSON.parse(storage['tarnvik.settings']) as Record<string, unknown>) : {};
    if (!('onboarded' in stored)) storage['tarnvik.settings'] = JSON.stringify({ ...stored, onboarded: true });
  }
  if (Object.keys(storage).length) {
    await page.addInitScript((entries) => {
      // only before the page's own first run: a reload keeps what the page stored since
      if (sessionStorage.getItem('seeded')) return;
      sessionStorage.setItem('seeded', '1');
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    }, storage);
  }
  if (options.fakeClock) await page.clock.install();
  await page.goto(inject(options.demo ? 'demoUrl' : 'baseUrl'));
  // Time then moves only when a test advances it, so timings are exact however slow the machine is.
  if (options.fakeClock) await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 5000);
  return {
    context,
    page,
    calls: () => page.evaluate(() => (window as unknown as { __stub: { calls: Recorded[] } }).__stub.calls),
    answer: (name, a) =>
      page.evaluate(([n, v]) => {
        (window as unknown as { __stub: { answers: Record<string, unknown> } }).__stub.answers[n as string] = v;
      }, [name, a] as const),
    errorActions: () => page.evaluate(() => (window as unknown as { __stub: { events: unknown[] } }).__stub.events),
    emit: (event, payload) =>
      page.evaluate(([e, p]) => {
        (window as unknown as { __stub: { emit: (e: string, p: unknown) => void } }).__stub.emit(e as string, p);
      }, [event, payload] as const),
  };
}

/**
 * With a paused clock, exit transitions only run when time moves: step it a little at a time until the
 * condition holds (never past the given bound, so a timing assertion stays meaningful).
 */
export async function stepUntil(page: Page, done: () => Promise<boolean>, maxMs = 1000) {
  for (let spent = 0; !(await done()); spent += 50) {
    if (spent >= maxMs) throw new Error(`condition not met within ${maxMs} ms of page time`);
    await page.clock.runFor(50);
  }
}

/** Screenshots of views and dialogs, to look at: $TARNVIK_SCREENSHOT_DIR, else a temp folder. */
export const SHOTS = process.env.TARNVIK_SCREENSHOT_DIR ?? join(tmpdir(), 'tarnvik-screenshots');
mkdirSync(SHOTS, { recursive: true });
export const shot = (page: Page, name: string) => page.screenshot({ path: join(SHOTS, `${name}.png`) });
