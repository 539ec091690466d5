// The set of open dialog ids; opening an open dialog or closing a closed one changes nothing.
import { useCallback, useMemo, useState } from 'react';

export const BRANCH_CONTEXT_DIALOGS = ['files', 'codeSearch'] as const;
export const REPO_DIALOGS = [
  'files', 'codeSearch', 'rebase', 'stash', 'reflog', 'submodules', 'worktrees', 'lfs', 'remotes',
  'bisect', 'tags', 'gitignore', 'insights', 'newBranch', 'trust', 'uncommit',
] as const;
export type AppDialogId = 'settings' | 'clone' | 'onboarding' | 'shortcuts';
export type RepoDialogId = (typeof REPO_DIALOGS)[number];
export type DialogId = AppDialogId | RepoDialogId;

export function openIn(set: ReadonlySet<DialogId>, id: DialogId): ReadonlySet<DialogId> {
  if (set.has(id)) return set;
  const next = new Set(set);
  next.add(id);
  return next;
}

export function closeIn(set: ReadonlySet<DialogId>, ids: readonly DialogId[]): ReadonlySet<DialogId> {
  if (!ids.some((id) => set.has(id))) return set;
  const next = new Set(set);
  ids.forEach((id) => next.delete(id));
  return next;
}

export function useDialogs(initial: readonly DialogId[] = []) {
  const [open, setOpen] = useState<ReadonlySet<DialogId>>(() => new Set(initial));
  const openDialog = useCallback((id: DialogId) => setOpen((s) => openIn(s, id)), []);
  const closeDialog = useCallback((id: DialogId) => setOpen((s) => closeIn(s, [id])), []);
  const closeDialogs = useCallback((ids: readonly DialogId[]) => setOpen((s) => closeIn(s, ids)), []);
  const isOpen = useCallback((id: DialogId) => open.has(id), [open]);
  return useMemo(() => ({ open, isOpen, openDialog, closeDialog, closeDialogs }), [open, isOpen, openDialog, closeDialog, closeDialogs]);
}
