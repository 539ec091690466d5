// Follows the scroll position of the nearest scrolling ancestor and keeps a list's row window.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { clampWindow, fixedWindow, initialWindow, variableWindow, type RowWindow } from './virtual';

function scrollParent(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const { overflowY } = getComputedStyle(p);
    if ((overflowY === 'auto' || overflowY === 'scroll') && p.scrollHeight > p.clientHeight) return p;
  }
  return null;
}

/** The list's visible top and the viewport height, against its scroll container or the page. */
function measure(el: HTMLElement): { y: number; v: number; target: HTMLElement | Window } {
  const container = scrollParent(el);
  if (container) {
    const offset = el.getBoundingClientRect().top - container.getBoundingClientRect().top + container.scrollTop;
    return { y: container.scrollTop - offset, v: container.clientHeight, target: container };
  }
  return { y: -el.getBoundingClientRect().top, v: window.innerHeight, target: window };
}

function useRowWindow(count: number, compute: (y: number, v: number) => RowWindow) {
  const ref = useRef<HTMLElement | null>(null);
  const [win, setWin] = useState<RowWindow>(() => initialWindow(count));
  const computeRef = useRef(compute);
  computeRef.current = compute;

  const update = useCallback(() => {
    const el = ref.current;
    if (!el) return;
    const { y, v } = measure(el);
    const next = computeRef.current(y, v);
    setWin((prev) => (prev.first === next.first && prev.last === next.last ? prev : next));
  }, []);

  useLayoutEffect(() => {
    setWin((prev) => clampWindow(prev, count));
    update();
  }, [count, update]);

  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    // The container can change as content grows: listen on the page and on every scrolling ancestor.
    const targets: (HTMLElement | Window)[] = [window];
    for (let p = el.parentElement; p; p = p.parentElement) targets.push(p);
    targets.forEach((t) => t.addEventListener('scroll', update, { passive: true }));
    window.addEventListener('resize', update);
    return () => {
      targets.forEach((t) => t.removeEventListener('scroll', update));
      window.removeEventListener('resize', update);
    };
  }, [update]);

  return { ref, window: win, update };
}

export function useFixedWindow(count: number, rowH: number) {
  return useRowWindow(count, (y, v) => fixedWindow(count, rowH, y, v));
}

export function useVariableWindow(prefix: Float64Array) {
  return useRowWindow(prefix.length - 1, (y, v) => variableWindow(prefix, y, v));
}
