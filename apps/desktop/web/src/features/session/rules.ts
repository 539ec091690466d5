// The session's pure rules: how file-system events are split, queued and judged stale, how the graph
// request is keyed, and when the journal is written.
import type { FsChange, GraphView, HistoryFilter, Journal, RecoveryPoint } from '../../api/records';

export type Change = Pick<FsChange, 'git_dir' | 'worktree' | 'index'> & { until_ms?: number };

/** With a preview open, work-tree news reloads the shown diff now and git-dir news waits for the close. */
export function splitEvent(e: Change, previewOpen: boolean): { now: Change | null; queued: Change | null } {
  if (!previewOpen) return { now: e, queued: null };
  const any = e.git_dir || e.worktree || e.index;
  return {
    now: any ? { git_dir: false, worktree: true, index: e.index, until_ms: e.until_ms } : null,
    queued: e.git_dir ? { git_dir: true, worktree: false, index: false, until_ms: e.until_ms } : null,
  };
}

export function mergeQueued(a: Change | null, b: Change | null): Change | null {
  if (!a) return b;
  if (!b) return a;
  return {
    git_dir: a.git_dir || b.git_dir,
    worktree: a.worktree || b.worktree,
    index: a.index || b.index,
    until_ms: Math.max(a.until_ms ?? 0, b.until_ms ?? 0),
  };
}

/** What an event runs, given the start times of the last full and status refreshes. */
export function eventRefresh(e: Change, lastFull: number, lastStatus: number): 'full' | 'status' | null {
  const t = e.until_ms ?? 0;
  const staleFull = lastFull >= t;
  const staleStatus = staleFull || lastStatus >= t;
  if (e.git_dir) return staleFull ? null : 'full';
  if (e.index || e.worktree) return staleStatus ? null : 'status';
  return null;
}

export function graphKey(path: string, view: GraphView, filter: HistoryFilter, limit: number): string {
  return [path, JSON.stringify(view), JSON.stringify(filter), String(limit)].join('|');
}

/**
 * What the journal save does. Until the journal of the open repository has been read, nothing is
 * written unless the user changed something since opening: a failed read must not wipe the stored one.
 */
export function journalWrite(
  loaded: boolean,
  changedSinceOpen: boolean,
  stack: readonly RecoveryPoint[],
  draft: string,
  hidden: readonly string[],
): 'skip' | 'clear' | 'save' {
  if (!loaded && !changedSinceOpen) return 'skip';
  return stack.length === 0 && draft.trim() === '' && hidden.length === 0 ? 'clear' : 'save';
}

/** A stored journal, read defensively: anything malformed reads as absent fields. */
export function readJournal(value: unknown): Journal {
  const o = value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  const stack = Array.isArray(o.undoStack)
    ? (o.undoStack as unknown[]).filter(
        (p): p is RecoveryPoint => p !== null && typeof p === 'object' && typeof (p as RecoveryPoint).label === 'string' && typeof (p as RecoveryPoint).action === 'object',
      )
    : [];
  return {
    undoStack: stack.slice(-20),
    draftMessage: typeof o.draftMessage === 'string' ? o.draftMessage : '',
    hiddenBranches: Array.isArray(o.hiddenBranches) ? (o.hiddenBranches as unknown[]).filter((b): b is string => typeof b === 'string') : [],
  };
}

/** The back end answers a command it does not have yet with this text. */
export function isMissingCommand(e: unknown): boolean {
  const m = e instanceof Error ? e.message : typeof e === 'string' ? e : '';
  return /^Command \S+ not found$/.test(m);
}
