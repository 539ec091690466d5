// Decisions of the repository administration dialogs, apart from React.
import type { Worktree } from '../../api/records';

/**
 * Whether a failed worktree removal may be retried by force: only when git refused because the
 * worktree has local changes. Any other failure (locked, missing, refused path) shows its message.
 */
export function offersForceRemoval(message: string): boolean {
  return /contains modified or untracked files/i.test(message);
}

/** Inline edit of a remote: the value to send, or null when nothing changes. */
export function remoteEditValue(typed: string, current: string): string | null {
  const v = typed.trim();
  return v === '' || v === current ? null : v;
}

/** The branch argument of a new worktree: none for a detached checkout. */
export function worktreeBranchArg(branch: string, detached: boolean): string {
  return detached ? '' : branch.trim();
}

export function canRemoveWorktree(index: number, w: Worktree, current: string | null): boolean {
  return index !== 0 && w.path !== current;
}

export const SSH_DEFAULT = '__default__';

/** The SSH key options: default, every listed key, then a custom current path not in the list. */
export function sshOptions(keys: { name: string; path: string }[], current: string | null): { value: string; label: string; detail?: string }[] {
  const out: { value: string; label: string; detail?: string }[] = [{ value: SSH_DEFAULT, label: '' }];
  for (const k of keys) out.push({ value: k.path, label: k.name, detail: k.path });
  if (current && !keys.some((k) => k.path === current)) out.push({ value: current, label: current });
  return out;
}
