import { describe, expect, it } from 'vitest';
import { classifyError, errorCode, errorMessage, IpcError, toIpcError } from './errors';

const PUSH_STALE = `To github.com:acme/app.git
 ! [rejected]        main -> main (stale info)
error: failed to push some refs to 'github.com:acme/app.git'`;
const PUSH_NFF = PUSH_STALE.replace('(stale info)', '(non-fast-forward)');
const GH006 = `remote: error: GH006: Protected branch update failed for refs/heads/main.
To github.com:acme/app.git
 ! [remote rejected] main -> main (protected branch hook declined)`;

describe('classifyError', () => {
  it.each([
    // [message, code, kind, action, secondary]
    ['anything at all', 'undo_stale', 'undoStale', undefined, undefined],
    ['Permission denied (publickey)', 'undo_dirty', 'undoDirty', undefined, undefined],
    ['x', 'forge_unauthenticated', 'forgeAuth', 'reconnect', undefined],
    ['x', 'not_authenticated', 'forgeAuth', 'reconnect', undefined],
    [PUSH_STALE, 'git_failed', 'leaseStale', 'reviewAgain', undefined],
    [PUSH_NFF, 'git_failed', 'nonFastForward', 'pull', 'forcePush'],
    [' ! [rejected] main -> main (fetch first)', undefined, 'nonFastForward', 'pull', 'forcePush'],
    ['fatal: Need to specify how to reconcile divergent branches.', undefined, 'nonFastForward', 'pull', 'forcePush'],
    [GH006, 'git_failed', 'protectedBranch', undefined, undefined],
    ['remote: You are NOT ALLOWED TO FORCE PUSH code to a protected branch', undefined, 'protectedBranch', undefined, undefined],
    ['git@host: Permission denied (publickey).', 'git_failed', 'auth', 'settings', undefined],
    ['fatal: could not read Username for https://x: terminal prompts disabled', undefined, 'auth', 'settings', undefined],
    ['Host key verification failed.', undefined, 'auth', 'settings', undefined],
    ["fatal: 'origin' does not appear to be a git repository", undefined, 'noRemote', 'addRemote', undefined],
    ['fatal: No configured push destination.', undefined, 'noRemote', 'addRemote', undefined],
    ['fatal: refusing to merge unrelated histories', undefined, 'unrelated', undefined, undefined],
    ['forge rejected the request (401)', 'forge_rejected', 'forgeAuth', 'reconnect', undefined],
    ['forge rejected the request (403)', undefined, 'forgeAuth', 'reconnect', undefined],
    ['not authenticated with the forge', undefined, 'forgeAuth', 'reconnect', undefined],
    // the stale/dirty words are matched case-sensitively
    ['undo_stale: the repository has changed', 'git_failed', 'undoStale', undefined, undefined],
  ])('%j (code %s) is %s', (message, code, kind, action, secondary) => {
    const k = classifyError(message, code);
    expect(k).toEqual({
      kind,
      titleKey: `err.${kind}.title`,
      hintKey: `err.${kind}.hint`,
      ...(action ? { action } : {}),
      ...(secondary ? { secondary } : {}),
    });
  });

  it.each([
    ['forge rejected the request (404)', 'forge_rejected'],
    ['UNDO_STALE in capitals', undefined],
    ['fatal: bad revision', 'git_failed'],
    ['', undefined],
  ])('%j does not classify', (message, code) => {
    expect(classifyError(message, code)).toBeUndefined();
  });
});

describe('toIpcError', () => {
  it.each([
    [{ code: 'git_failed', message: 'fatal: boom' }, 'git_failed', 'fatal: boom'],
    [{ message: 'no code' }, 'error', 'no code'],
    [{ code: 7, message: 'numeric code' }, 'error', 'numeric code'],
    [{ code: 'x', message: 42 }, 'x', '42'],
    ['bare text rejection', 'error', 'bare text rejection'],
    [null, 'error', 'null'],
    [undefined, 'error', 'undefined'],
    [{ other: 1 }, 'error', '[object Object]'],
  ])('%j becomes code %s', (value, code, message) => {
    const e = toIpcError(value);
    expect(e).toBeInstanceOf(IpcError);
    expect(e.name).toBe('IpcError');
    expect(errorCode(e)).toBe(code);
    expect(e.message).toBe(message);
    expect(errorMessage(value)).toBe(message);
  });

  it('passes the page own errors through unchanged', () => {
    const own = new TypeError('bug');
    expect(toIpcError(own)).toBe(own);
    expect(errorCode(own)).toBeUndefined();
  });
});
