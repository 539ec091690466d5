// The page's one error type and the classification of failure texts into kinds the user can act on.

export class IpcError extends Error {
  readonly code: string;
  constructor(code: string, message: string) {
    super(message);
    this.name = 'IpcError';
    this.code = code;
  }
}

/** Every rejection becomes an IpcError; the message is kept unchanged so git's own words stay classifiable. */
export function toIpcError(value: unknown): Error {
  if (value instanceof Error) return value;
  if (value !== null && typeof value === 'object' && 'message' in value) {
    const v = value as { message: unknown; code?: unknown };
    return new IpcError(typeof v.code === 'string' ? v.code : 'error', String(v.message));
  }
  return new IpcError('error', String(value));
}

export function errorMessage(value: unknown): string {
  return toIpcError(value).message;
}

export function errorCode(value: unknown): string | undefined {
  return value instanceof IpcError ? value.code : undefined;
}

export type ErrorKind =
  | 'nonFastForward'
  | 'auth'
  | 'noRemote'
  | 'unrelated'
  | 'forgeAuth'
  | 'undoStale'
  | 'undoDirty'
  | 'leaseStale'
  | 'protectedBranch';

export type ErrorAction = 'pull' | 'settings' | 'addRemote' | 'reconnect' | 'forcePush' | 'reviewAgain';

export interface ErrorKindInfo {
  kind: ErrorKind;
  titleKey: string;
  hintKey: string;
  action?: ErrorAction;
  secondary?: ErrorAction;
}

interface Rule {
  kind: ErrorKind;
  pattern: RegExp;
  action?: ErrorAction;
  secondary?: ErrorAction;
}

// Order matters: a protected-branch refusal also carries git's [rejected] marker, and a stale lease
// must win over the general non-fast-forward rule.
const RULES: Rule[] = [
  { kind: 'protectedBranch', pattern: /protected branch|GH006|not allowed to force push/i },
  { kind: 'undoStale', pattern: /undo_stale/ },
  { kind: 'undoDirty', pattern: /undo_dirty/ },
  { kind: 'leaseStale', pattern: /\[rejected\][^\n]*\(stale info\)/i, action: 'reviewAgain' },
  {
    kind: 'auth',
    pattern:
      /Permission denied \(publickey\)|could not read Username|Authentication failed|Invalid username or (?:password|token)|Host key verification failed/i,
    action: 'settings',
  },
  {
    kind: 'nonFastForward',
    pattern:
      /\[rejected\][^\n]*\((?:non-fast-forward|fetch first)\)|non-fast-forward|Need to specify how to reconcile divergent branches|Not possible to fast-forward/i,
    action: 'pull',
    secondary: 'forcePush',
  },
  {
    kind: 'noRemote',
    pattern: /does not appear to be a git repository|No configured push destination|No such remote/i,
    action: 'addRemote',
  },
  { kind: 'unrelated', pattern: /refusing to merge unrelated histories/i },
  {
    kind: 'forgeAuth',
    pattern: /not authenticated with the forge|not_authenticated|forge rejected the request \((?:401|403)\)/i,
    action: 'reconnect',
  },
];

const CODE_KINDS: Record<string, ErrorKind> = {
  forge_unauthenticated: 'forgeAuth',
  not_authenticated: 'forgeAuth',
  undo_stale: 'undoStale',
  undo_dirty: 'undoDirty',
};

function info(rule: Rule): ErrorKindInfo {
  const out: ErrorKindInfo = {
    kind: rule.kind,
    titleKey: `err.${rule.kind}.title`,
    hintKey: `err.${rule.kind}.hint`,
  };
  if (rule.action) out.action = rule.action;
  if (rule.secondary) out.secondary = rule.secondary;
  return out;
}

export function classifyError(message: string, code?: string): ErrorKindInfo | undefined {
  if (code !== undefined && Object.prototype.hasOwnProperty.call(CODE_KINDS, code)) {
    const kind = CODE_KINDS[code];
    return info(RULES.find((r) => r.kind === kind)!);
  }
  const rule = RULES.find((r) => r.pattern.test(message));
  return rule ? info(rule) : undefined;
}

let available: ReadonlySet<ErrorAction> | null = null;

/** The application root names the actions it can run; the others are not offered. */
export function setAvailableErrorActions(actions: readonly ErrorAction[] | null): void {
  available = actions ? new Set(actions) : null;
}

export function errorActionAvailable(action: ErrorAction | undefined): action is ErrorAction {
  return action !== undefined && (available === null || available.has(action));
}

export function errorActionLabelKey(action: ErrorAction): string {
  return `err.action.${action}`;
}

export async function copyText(text: string): Promise<boolean> {
  try {
    if (!navigator.clipboard) return false;
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

/** Window event through which error actions reach the application root. */
export const ERROR_ACTION_EVENT = 'tarnvik:error-action';

export function dispatchErrorAction(action: ErrorAction): void {
  window.dispatchEvent(new CustomEvent(ERROR_ACTION_EVENT, { detail: action }));
}
