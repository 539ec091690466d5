// Entry points that the operation dialogs' host offers to the history's commit menu and the workspace's
// actions menu, so those views reach the dialogs without importing them.
import { createContext, useContext, type ReactNode } from 'react';
import type { Oid } from '../api/records';

export interface OpsEntries {
  /** Items for the history's commit menu of one commit. */
  commitMenuItems: (oid: Oid, close: () => void) => ReactNode[];
  /** Items for the workspace's actions menu. */
  moreMenuItems: (close: () => void) => ReactNode[];
  openRename: (branch: string) => void;
}

export const OpsContext = createContext<OpsEntries | null>(null);
export const useOps = () => useContext(OpsContext);
