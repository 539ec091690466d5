// The diff shown over the history, kept outside the window's root: an answer renders only the viewer and
// the staging rows that mark the open file, never the whole window.
import { createContext, useContext, useSyncExternalStore, type MutableRefObject } from 'react';
import type { FileDiff } from '../../api/records';
import { createValueStore, useStoreValue, type ValueStore } from '../../ui/valueStore';

export interface Preview {
  file: string;
  staged: boolean;
  diff: FileDiff;
  expanded: boolean;
}

/** What the repository session needs of the shown diff to reload it on file events. */
export interface PreviewTarget {
  file: string;
  staged: boolean;
  expanded: boolean;
}

export interface PreviewStore extends ValueStore<Preview | null> {
  /** the shown file, side and context, for readers outside React */
  readonly target: MutableRefObject<PreviewTarget | null>;
}

export function createPreviewStore(): PreviewStore {
  const target: MutableRefObject<PreviewTarget | null> = { current: null };
  const store = createValueStore<Preview | null>(null, (p) => {
    target.current = p && { file: p.file, staged: p.staged, expanded: p.expanded };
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
