// The command channel to the desktop shell, and the choice of back end made once at module start.
import { IpcError, toIpcError } from './errors';
import type { Events } from './records';
import type { TarnvikShell } from './shell';

export type DemoBackend = Record<string, (...args: never[]) => unknown>;

// Decided once: the shell injects its global before any page script runs.
const shellAtStart: TarnvikShell | undefined =
  typeof window !== 'undefined' ? window.__TARNVIK__ : undefined;

let demo: DemoBackend | null = null;

/** True when the page runs inside the desktop program. */
export function inDesktopShell(): boolean {
  return shellAtStart !== undefined;
}

/**
 * Only a plain-browser build may answer from the demo back end; the desktop build is compiled without
 * that path, so a missing shell there is an error the user sees, never sample data.
 */
export function shellMissing(): boolean {
  return shellAtStart === undefined && demo === null;
}

/** Installs the demo back end (browser builds only); operations then answer from it. */
export function installDemoBackend(backend: DemoBackend): void {
  if (!__TARNVIK_BROWSER_DEMO__ || shellAtStart !== undefined) return;
  demo = backend;
}

export function demoBackend(): DemoBackend | null {
  return demo;
}

export const SHELL_UNAVAILABLE = 'shell_unavailable';

function shell(): TarnvikShell {
  if (!shellAtStart) {
    throw new IpcError(SHELL_UNAVAILABLE, 'The desktop shell is not available to this page.');
  }
  return shellAtStart;
}

export function desktopShell(): TarnvikShell {
  return shell();
}

/** Runs one back-end command; every failure arrives as an IpcError (or the page's own Error). */
export async function invokeCommand<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await shell().invoke(name, args)) as T;
  } catch (e) {
    throw toIpcError(e);
  }
}

/** Subscribes to a back-end event; resolves to the function that removes the subscription. */
export async function listenEvent<E extends keyof Events>(
  event: E,
  handler: (payload: Events[E]) => void,
): Promise<() => void> {
  const s = shell();
  let removed = false;
  // Removal is asynchronous in the shell: events still in flight after stop are dropped here.
  const id = await s.listen(event, (e) => {
    if (!removed) handler(e?.payload as Events[E]);
  });
  return () => {
    if (removed) return;
    removed = true;
    Promise.resolve()
      .then(() => s.unlisten(id))
      .catch(() => undefined);
  };
}
