// Entry points that the operation dialogs' host offers to the history's commit menu and the workspace's
// actions menu, so those views reach the dialogs without importing them.
import { createContext, createElement, useContext, type ReactNode } from 'react';
import type { Oid } from '../api/records';

/** Items the host adds to the commit menu; an absent item is not offered for that commit. */
export interface CommitMenuItems {
  reword?: ReactNode;
  cherryPick?: ReactNode;
  rebaseHere?: ReactNode;
}

export interface OpsEntries {
  /** The host's items for the history's commit menu of one commit; the menu places each in its order. */
  commitMenuItems: (oid: Oid, close: () => void) => CommitMenuItems;
  /** Items for the workspace's actions menu. */
  moreMenuItems: (close: () => void) => ReactNode[];
  /** Blame and file history of a file relative to the repository (the diff viewer's actions). */
  openBlame?: (file: string) => void;
  openFileHistory?: (file: string) => void;
  /** Receives the element the root places over the history, where the compare view is drawn. */
  centreSlot?: (el: HTMLElement | null) => void;

  openRename: (branch: string) => void;
  /** The interactive rebase of HEAD's own commits; null while HEAD has no run of commits to edit. */
  rebase: (() => void) | null;
  openStash: () => void;
  /** Undo commits of the checked-out branch; null without a branch or with a single commit. */
  openUncommit: (() => void) | null;
  /** The compare view with this ref as the compared side. */
  openCompare: (head: string) => void;
  /** The reword dialog for the HEAD commit, once its message is known. */
  openReword: (oid: Oid) => void;
}

export const OpsContext = createContext<OpsEntries | null>(null);
export const useOps = () => useContext(OpsContext);

/** The slot of the host's centre view, placed by the root in the centre area; it draws no box itself. */
export function OpsCentre() {
  return createElement('div', { ref: useOps()?.centreSlot, style: { display: 'contents' } });
}
