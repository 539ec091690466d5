// Props for a memoised view: each function keeps one identity and runs the newest closure, and the
// object itself stays the same while no other value changed, so the view renders only for what it shows.
import { useRef } from 'react';

type AnyFn = (...args: unknown[]) => unknown;

export function useStableProps<T extends object>(props: T): T {
  const latest = useRef(props);
  latest.current = props;
  const wrappers = useRef(new Map<string, AnyFn>());
  const prev = useRef<Record<string, unknown> | null>(null);
  const next: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(props)) {
    if (typeof v !== 'function') {
      next[k] = v;
      continue;
    }
    let w = wrappers.current.get(k);
    if (!w) {
      // a holder of an older object may call after the prop went away: that call does nothing
      w = (...args: unknown[]) => {
        const f = (latest.current as Record<string, unknown>)[k];
        return typeof f === 'function' ? (f as AnyFn)(...args) : undefined;
      };
      wrappers.current.set(k, w);
    }
    next[k] = w;
  }
  const old = prev.current;
  if (old && sameValues(old, next)) return old as T;
  prev.current = next;
  return next as T;
}

function sameValues(a: Record<string, unknown>, b: Record<string, unknown>): boolean {
  const keys = Object.keys(b);
  if (keys.length !== Object.keys(a).length) return false;
  return keys.every((k) => k in a && Object.is(a[k], b[k]));
}
