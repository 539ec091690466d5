import { describe, expect, it } from 'vitest';
import { canRemoveWorktree, offersForceRemoval, remoteEditValue, sshOptions, worktreeBranchArg } from './rules';

describe('worktree removal', () => {
  it.each([
    ["fatal: '/w/feature' contains modified or untracked files, use --force to delete it", true],
    ['fatal: cannot remove a locked working tree, lock reason: usb\nuse \'remove -f -f\' to override or unlock first', false],
    ["fatal: '/w/x' is not a working tree", false],
    ["refusing option-shaped or empty path: '-x'", false],
  ])('%s → force offered: %s', (message, offered) => {
    expect(offersForceRemoval(message)).toBe(offered);
  });

  it('the main and the current worktree cannot be removed', () => {
    const w = (path: string) => ({ path, head: 'a', branch: 'b', detached: false, locked: false, bare: false });
    expect(canRemoveWorktree(0, w('/r'), '/other')).toBe(false);
    expect(canRemoveWorktree(1, w('/r/wt'), '/r/wt')).toBe(false);
    expect(canRemoveWorktree(1, w('/r/wt'), '/r')).toBe(true);
  });

  it('a detached checkout sends no branch even with a name typed', () => {
    expect(worktreeBranchArg(' topic ', true)).toBe('');
    expect(worktreeBranchArg(' topic ', false)).toBe('topic');
  });
});

describe('remotes', () => {
  it.each([
    ['  ', 'origin', null],
    ['origin', 'origin', null],
    [' https://h/x.git ', 'https://h/x.git', null],
    [' upstream ', 'origin', 'upstream'],
  ])('%j over %j → %j', (typed, current, expected) => {
    expect(remoteEditValue(typed, current)).toBe(expected);
  });

  it('a current key outside the listed ones is offered as its own option', () => {
    const keys = [{ name: 'id_ed25519', path: '/h/.ssh/id_ed25519' }];
    expect(sshOptions(keys, '/keys/work').map((o) => o.value)).toEqual(['__default__', '/h/.ssh/id_ed25519', '/keys/work']);
    expect(sshOptions(keys, '/h/.ssh/id_ed25519').map((o) => o.value)).toEqual(['__default__', '/h/.ssh/id_ed25519']);
  });
});
