// The updater's decisions, apart from React: when a check runs, what it shows, and how a download's
// progress turns into a percentage. The component feeds it the shell's operations and a clock.

export type UpdateState = 'idle' | 'available' | 'downloading' | 'ready' | 'error' | 'current' | 'unreachable';

export interface FoundUpdate {
  version: string;
  downloadPage?: string;
  [field: string]: unknown;
}

export type ProgressEvent =
  | { event: 'Started'; data?: { contentLength?: number } }
  | { event: 'Progress'; data?: { chunkLength?: number } }
  | { event: 'Finished' };

export interface UpdaterView {
  state: UpdateState;
  /** The version shown: the new one, or the running one for "current". */
  version: string;
  pct: number;
  /** Set when the program's folder can't be written: where to download the update by hand. */
  manualPage: string | null;
}

export interface UpdaterDeps {
  check: () => Promise<FoundUpdate | null>;
  appVersion: () => Promise<string>;
  /** Downloads and installs, reporting progress; resolves when the program was replaced. */
  downloadAndInstall: (onEvent: (e: ProgressEvent) => void) => Promise<void>;
  /** Asks the running download to stop; it then fails with "update_cancelled". */
  cancel: () => Promise<void>;
  restart: () => Promise<void>;
  now: () => number;
  show: (view: UpdaterView) => void;
}

/** Background checks closer together than this are dropped (window focus comes often). */
export const CHECK_SPACING_MS = 60_000;
export const CHECK_INTERVAL_MS = 1_800_000;
export const AUTO_HIDE_MS = 5_000;

export class Updater {
  private found: FoundUpdate | null = null;
  private lastCheck: number | null = null;
  private stopped = false;
  private view: UpdaterView = { state: 'idle', version: '', pct: 0, manualPage: null };

  constructor(private readonly deps: UpdaterDeps) {}

  stop(): void {
    this.stopped = true;
  }

  private set(patch: Partial<UpdaterView>): void {
    if (this.stopped) return;
    this.view = { ...this.view, ...patch };
    this.deps.show(this.view);
  }

  current(): UpdaterView {
    return this.view;
  }

  async check(forced: boolean): Promise<void> {
    if (this.stopped) return;
    if (this.found) {
      if (forced) this.set({ state: 'available', version: this.found.version, manualPage: null });
      return;
    }
    const now = this.deps.now();
    if (!forced && this.lastCheck !== null && now - this.lastCheck < CHECK_SPACING_MS) return;
    this.lastCheck = now;
    try {
      const update = await this.deps.check();
      if (this.stopped) return;
      if (update) {
        this.found = update;
        this.set({ state: 'available', version: update.version, manualPage: null });
      } else if (forced) {
        const version = await this.deps.appVersion().catch(() => '');
        this.set({ state: 'current', version });
      }
    } catch {
      if (forced) this.set({ state: 'unreachable' });
    }
  }

  async install(): Promise<void> {
    if (!this.found) return;
    this.set({ state: 'downloading', pct: 0, manualPage: null });
    let total = 0;
    let received = 0;
    try {
      await this.deps.downloadAndInstall((e) => {
        if (e.event === 'Started') total = e.data?.contentLength ?? 0;
        else if (e.event === 'Progress') {
          received += e.data?.chunkLength ?? 0;
          if (total > 0) this.set({ pct: Math.min(100, Math.round((received / total) * 100)) });
        } else this.set({ state: 'ready' });
      });
      this.set({ state: 'ready' });
      await this.deps.restart();
    } catch (e) {
      const code = (e as { code?: unknown } | null)?.code;
      // Cancelled: nothing was replaced, and the same update stays on offer.
      if (code === 'update_cancelled') {
        this.set({ state: 'available', pct: 0, manualPage: null });
        return;
      }
      this.set({
        state: 'error',
        manualPage: code === 'update_not_writable' ? this.found?.downloadPage ?? null : null,
      });
    }
  }

  /** Stops a running download; the snackbar offers the update again once the back end answers. */
  async cancel(): Promise<void> {
    if (this.view.state !== 'downloading') return;
    await this.deps.cancel().catch(() => undefined);
  }

  /** "current" and "unreachable" go back to idle by themselves; so does a closed snackbar. */
  dismiss(): void {
    this.set({ state: 'idle', manualPage: null });
  }
}
