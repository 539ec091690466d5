// One value outside React with its listeners: a view that reads it renders again when it changes, the
// component that owns it does not.
import { useSyncExternalStore } from 'react';

export interface ValueStore<T> {
  get(): T;
  set(value: T): void;
  /** sets the value made from the current one */
  update(f: (value: T) => T): void;
  subscribe(listener: () => void): () => void;
}

export function createValueStore<T>(initial: T, onSet?: (value: T) => void): ValueStore<T> {
  let value = initial;
  const listeners = new Set<() => void>();
  const set = (next: T) => {
    if (Object.is(next, value)) return;
    value = next;
    onSet?.(next);
    for (const l of [...listeners]) l();
  };
  return {
    get: () => value,
    set,
    update: (f) => set(f(value)),
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
}

/** The store's value; the caller renders again when it changes. */
export function useStoreValue<T>(store: ValueStore<T>): T {
  return useSyncExternalStore(store.subscribe, store.get);
}
