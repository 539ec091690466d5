// The diff shown over the history, kept outside the window's root: an answer renders only the viewer and
// the staging rows that mark the open file, never the whole window. A file just chosen is in the store
// at once with no diff yet (pending): the click draws the viewer's frame, the answer only its rows.
import { createContext, useContext, useSyncExternalStore, type MutableRefObject } from 'react';
import type { FileDiff } from '../../api/records';
import { createValueStore, useStoreValue, type ValueStore } from '../../ui/valueStore';

export interface Preview {
  file: string;
  staged: boolean;
  /** null while the file's diff is on its way */
  diff: FileDiff | null;
  expanded: boolean;
}

/** What the repository session needs of the shown diff to reload it on file events. */
export interface PreviewTarget {
  file: string;
  staged: boolean;
  expanded: boolean;
}

export interface PreviewStore extends ValueStore<Preview | null> {
  /**
   * the shown file, side and context, for readers outside React; null while the diff is on its way
   * (a file event meanwhile refreshes the status only, as before any diff is shown)
   */
  readonly target: MutableRefObject<PreviewTarget | null>;
}

export function createPreviewStore(): PreviewStore {
  const target: MutableRefObject<PreviewTarget | null> = { current: null };
  const store = createValueStore<Preview | null>(null, (p) => {
    target.current = p && p.diff ? { file: p.file, staged: p.staged, expanded: p.expanded } : null;
  });
  return { ...store, target };
}

/** The shown diff; the caller renders again when it changes. */
export function usePreview(store: PreviewStore): Preview | null {
  return useStoreValue(store);
}

export const PreviewContext = createContext<PreviewStore | null>(null);

/**
 * Whether this file on this side is the one shown; a new diff renders again only the rows it marks or
 * unmarks.
 */
export function useIsShown(file: string, staged: boolean): boolean {
  const store = useContext(PreviewContext);
  const mine = shownKey({ file, staged });
  return useSyncExternalStore(store?.subscribe ?? noSubscribe, () => !!store && shownKey(store.get()) === mine);
}

const noSubscribe = () => () => undefined;
const shownKey = (p: { file: string; staged: boolean } | null) => (p ? `${p.staged ? 's' : 'u'}:${p.file}` : '');
