// Functions that keep one identity for the component's life yet always run the newest closure, so
// memoised views below can skip a render without ever acting on state from an older one.
import { useMemo, useRef } from 'react';

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Fns = Record<string, (...args: any[]) => any>;

export function useStableFns<T extends Fns>(fns: T): T {
  const latest = useRef(fns);
  latest.current = fns;
  // The key set is fixed for a hook call site, so the wrappers are made once.
  return useMemo(() => {
    const out: Fns = {};
    for (const k of Object.keys(latest.current)) out[k] = (...args: unknown[]) => latest.current[k](...args);
    return out as T;
  }, []);
}
