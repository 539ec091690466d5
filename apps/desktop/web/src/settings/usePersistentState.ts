// React state mirrored into local storage; only changes made through the setter are written.
import { useCallback, useEffect, useRef, useState } from 'react';
import { booleanCodec, readStored, writeStored, type Codec } from './storage';

export function usePersistentState<T>(
  key: string,
  fallback: T,
  codec: Codec<T>,
  options: { debounceMs?: number } = {},
): [T, (next: T | ((prev: T) => T)) => void] {
  const [value, setValue] = useState<T>(() => readStored(key, fallback, (t) => codec.parse(t)));
  const dirty = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const pending = useRef<(() => void) | null>(null);
  const { debounceMs } = options;

  const set = useCallback((next: T | ((prev: T) => T)) => {
    dirty.current = true;
    setValue(next);
  }, []);

  useEffect(() => {
    if (!dirty.current) return;
    if (!debounceMs) {
      writeStored(key, codec.format(value));
      return;
    }
    clearTimeout(timer.current);
    const write = () => {
      pending.current = null;
      writeStored(key, codec.format(value));
    };
    pending.current = write;
    timer.current = setTimeout(write, debounceMs);
    // codec is expected to be stable for a key
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, value, debounceMs]);

  // A change still waiting for its debounce is written when the component goes away, not lost.
  useEffect(
    () => () => {
      clearTimeout(timer.current);
      pending.current?.();
    },
    [],
  );
  return [value, set];
}

export function usePersistentToggle(key: string, fallback: boolean): [boolean, () => void, (v: boolean) => void] {
  const [value, set] = usePersistentState(key, fallback, booleanCodec);
  const flip = useCallback(() => set((v) => !v), [set]);
  return [value, flip, set];
}
