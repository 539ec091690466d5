import { describe, expect, it } from 'vitest';
import { eventRefresh, isMissingCommand, journalWrite, mergeQueued, readJournal, splitEvent } from './rules';

const ev = (git_dir: boolean, worktree: boolean, index: boolean, until_ms = 100) => ({ git_dir, worktree, index, until_ms });

describe('file-system events', () => {
  it.each([
    ['closed preview acts on the event as it is', ev(true, true, false), false, ev(true, true, false), null],
    ['open preview: git-dir news waits, the shown diff reloads', ev(true, false, false), true, { git_dir: false, worktree: true, index: false, until_ms: 100 }, { git_dir: true, worktree: false, index: false, until_ms: 100 }],
    ['open preview: index news reloads only', ev(false, false, true), true, { git_dir: false, worktree: true, index: true, until_ms: 100 }, null],
    ['open preview: an empty event does nothing', ev(false, false, false), true, null, null],
  ])('%s', (_n, e, open, now, queued) => {
    expect(splitEvent(e, open)).toEqual({ now, queued });
  });

  it('queued events merge flag by flag, keeping the later time', () => {
    expect(mergeQueued(ev(true, false, false, 50), ev(false, false, true, 80))).toEqual(ev(true, false, true, 80));
    expect(mergeQueued(null, ev(true, false, false))).toEqual(ev(true, false, false));
  });

  it.each([
    ['not newer than the last full refresh runs nothing', ev(true, true, true, 100), 100, 0, null],
    ['git-dir news newer than both refreshes runs a full refresh', ev(true, false, false, 150), 100, 120, 'full'],
    ['git-dir news newer than the full refresh only still runs it', ev(true, false, false, 150), 100, 200, 'full'],
    ['work-tree news newer than the full but not the status refresh runs nothing', ev(false, true, false, 150), 100, 200, null],
    ['work-tree news newer than both runs a status refresh', ev(false, true, false, 250), 100, 200, 'status'],
    ['an event without a time is always stale', { git_dir: true, worktree: false, index: false }, 0, 0, null],
  ])('%s', (_n, e, full, status, expected) => {
    expect(eventRefresh(e, full, status)).toBe(expected);
  });
});

describe('journal', () => {
  const point = { label: 'x', action: { kind: 'noop' as const }, undoable: true };
  it.each([
    ['a failed load followed by no change writes nothing', false, false, [], '', [], 'skip'],
    ['a failed load, then a user change, saves', false, true, [point], '', [], 'save'],
    ['only hidden branches are saved', true, false, [], '', ['wip'], 'save'],
    ['an empty stack, blank draft and nothing hidden clears', true, true, [], '  \n', [], 'clear'],
    ['a draft alone is saved', true, true, [], 'wip', [], 'save'],
  ] as const)('%s', (_n, loaded, changed, stack, draft, hidden, expected) => {
    expect(journalWrite(loaded, changed, stack as never, draft, hidden as never)).toBe(expected);
  });

  it('reads a stored journal defensively', () => {
    expect(readJournal(null)).toEqual({ undoStack: [], draftMessage: '', hiddenBranches: [] });
    expect(readJournal({ undoStack: [point, 5, { label: 3 }], draftMessage: 7, hiddenBranches: ['a', 2] })).toEqual({
      undoStack: [point], draftMessage: '', hiddenBranches: ['a'],
    });
  });

  it('knows the back end answer for a command it lacks', () => {
    expect(isMissingCommand(new Error('Command repo_overview not found'))).toBe(true);
    expect(isMissingCommand(new Error('fatal: not a git repository'))).toBe(false);
  });
});
