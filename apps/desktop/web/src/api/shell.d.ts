// The object the desktop shell injects as `window.__TARNVIK__` before any page script runs.
// Its presence is what marks the page as running inside the desktop program.

export interface ShellRejection {
  code: string;
  message: string;
}

export interface ShellEvent<P = unknown> {
  event: string;
  id: number;
  payload: P;
}

export interface ShellOpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  defaultPath?: string;
}

export interface ShellUpdate {
  version: string;
  currentVersion?: string;
  date?: string;
  body?: string;
  /** Where to download the release by hand (when the program's folder can't be written). */
  downloadPage?: string;
  [field: string]: unknown;
}

export type ShellUpdateEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength?: number } }
  | { event: 'Finished' };

/** Shell operations granted to the window "main", with their arguments and answers. */
export interface ShellOperations {
  'app:name': [Record<string, never>, string];
  'app:version': [Record<string, never>, string];
  'app:identifier': [Record<string, never>, string];
  'app:shell_version': [Record<string, never>, string];
  'path:home': [Record<string, never>, string];
  'dialog:open': [ShellOpenDialogOptions, string | string[] | null];
  'process:restart': [Record<string, never>, null];
  'updater:check': [Record<string, never>, ShellUpdate | null];
  'updater:download': [Record<string, never>, null];
  'updater:install': [Record<string, never>, null];
  'updater:download_and_install': [Record<string, never>, null];
  'updater:cancel': [Record<string, never>, null];
}

export interface TarnvikShell {
  /** Runs one back-end command; resolves to its JSON result, rejects with {code, message} or a text. */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Subscribes to a back-end event; resolves to an id for unlisten. */
  listen(event: string, handler: (event: ShellEvent) => void): Promise<number>;
  unlisten(id: number): Promise<void>;
  /** One granted shell operation (file dialog, paths, app information, restart, updater). */
  shell<K extends keyof ShellOperations>(operation: K, args?: ShellOperations[K][0]): Promise<ShellOperations[K][1]>;
}

declare global {
  interface Window {
    __TARNVIK__?: TarnvikShell;
  }
  const __TARNVIK_BROWSER_DEMO__: boolean;
  /** The short commit id and the time (UTC) the page was built. */
  const __TARNVIK_BUILD_SHA__: string;
  const __TARNVIK_BUILD_TIME__: string;
  /** The maker's website (app-config.json). */
  const __TARNVIK_WEBSITE__: string;
}
