// Follows the scroll position of the nearest scrolling ancestor and keeps a list's row window.
// Geometry is read only where the browser has laid the page out already (resize observer callbacks,
// scroll and resize events) and kept: a list's first window is one page height of rows from its top, and
// a new row count places the window from the last reading. Drawing a list never forces a layout of its
// own, so its first rows cost one layout, in the frame that paints them.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { RowWindow } from './virtual';
import { afterFrame } from './afterFrame';
import { fixedWindow, OVERSCAN, variableWindow } from './virtual';

function scrollParent(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const { overflowY } = getComputedStyle(p);
    if ((overflowY === 'auto' || overflowY === 'scroll') && p.scrollHeight > p.clientHeight) return p;
  }
  return null;
}

/** Where the list is seen: its visible top (y) and the viewport height (v). */
export interface Reading {
  y: number;
  v: number;
}

/** The list's visible top and the viewport height, against its scroll container or the page. */
function measure(el: HTMLElement): Reading & { container: HTMLElement | null } {
  const container = scrollParent(el);
  if (container) {
    const offset = el.getBoundingClientRect().top - container.getBoundingClientRect().top + container.scrollTop;
    return { y: container.scrollTop - offset, v: container.clientHeight, container };
  }
  return { y: -el.getBoundingClientRect().top, v: window.innerHeight, container: null };
}

/** Before any reading: the list at the top of its scroller, seen through at most the page's height. */
const unread = (): Reading => ({ y: 0, v: typeof window === 'undefined' ? 0 : window.innerHeight });

const same = (a: RowWindow, b: RowWindow) => a.first === b.first && a.last === b.last;

function useRowWindow(count: number, compute: (y: number, v: number, overscan: number) => RowWindow, known?: Reading | null, screenFirst: boolean | string = false) {
  const ref = useRef<HTMLElement | null>(null);
  // A list that asks for it draws its first rows without the rows kept ready around the screen for
  // scrolling: those follow in a task after that paint, so the first frame lays out only what it shows.
  // A list that names what it shows (screenFirst a string) does so again for each new name.
  const [readyFor, setReadyFor] = useState<boolean | string>(false);
  const ready = !screenFirst || readyFor === screenFirst;
  const overscan = ready ? OVERSCAN : 0;
  const computeRef = useRef((y: number, v: number) => compute(y, v, overscan));
  computeRef.current = (y: number, v: number) => compute(y, v, overscan);
  // a list mounted into a viewport already laid out can be told where it will be seen, so its first
  // window is the one the first reading gives and the list is not drawn twice
  const reading = useRef<Reading | null>(known ?? null);
  const place = useCallback((r: Reading, n: number) => {
    const next = computeRef.current(r.y, r.v);
    // a window left past the end of a shrunk list starts again from the top until the next reading
    return next.first >= n && n > 0 ? computeRef.current(0, unread().v) : next;
  }, []);
  const [win, setWin] = useState<RowWindow>(() => place(reading.current ?? unread(), count));
  const observer = useRef<ResizeObserver | null>(null);
  const observed = useRef<HTMLElement | null>(null);

  const update = useCallback(() => {
    const el = ref.current;
    if (!el) return;
    const { container, ...r } = measure(el);
    reading.current = r;
    // the viewport's own size: a pane resized without the window
    if (observer.current && container && observed.current !== container) {
      if (observed.current) observer.current.unobserve(observed.current);
      observer.current.observe(container);
      observed.current = container;
    }
    const next = computeRef.current(r.y, r.v);
    setWin((prev) => (same(prev, next) ? prev : next));
  }, []);

  // Another row count: placed from the last reading (or the first screen) without reading the page; the
  // list's size changes with it, so the observer reads the page again once it is laid out.
  useLayoutEffect(() => {
    const next = place(reading.current ?? unread(), count);
    setWin((prev) => (same(prev, next) ? prev : next));
  }, [count, place, overscan]);

  const drawn = count > 0;
  useEffect(() => {
    if (ready || !drawn) return;
    return afterFrame(() => setReadyFor(screenFirst));
  }, [ready, drawn, screenFirst]);

  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    // The container can change as content grows: listen on the page and on every scrolling ancestor.
    const targets: (HTMLElement | Window)[] = [window];
    for (let p = el.parentElement; p; p = p.parentElement) targets.push(p);
    targets.forEach((t) => t.addEventListener('scroll', update, { passive: true }));
    window.addEventListener('resize', update);
    // Its callbacks run after layout: the reading there costs no layout of its own.
    if (typeof ResizeObserver !== 'undefined') {
      // only heights place rows: a list whose width follows its widest drawn line changes width on
      // every scroll step, which needs no reading
      const heights = new WeakMap<Element, number>();
      const ro = new ResizeObserver((entries) => {
        let changed = false;
        for (const e of entries) {
          if (heights.get(e.target) !== e.contentRect.height) changed = true;
          heights.set(e.target, e.contentRect.height);
        }
        if (changed) update();
      });
      observer.current = ro;
      ro.observe(el);
    } else update();
    return () => {
      targets.forEach((t) => t.removeEventListener('scroll', update));
      window.removeEventListener('resize', update);
      observer.current?.disconnect();
      observer.current = null;
      observed.current = null;
    };
  }, [update]);

  return { ref, window: win, update, ready };
}

/**
 * `known`: where the list will be seen, when its viewport is laid out before the list mounts;
 * `maxView`: the list's own viewport is at most this tall (a box with a maximum height inside the page);
 * `screenFirst`: the first rows drawn are those on the screen only, the rest of the window follows (again
 * whenever a string given here changes).
 */
export function useFixedWindow(count: number, rowH: number, known?: Reading | null, maxView = Infinity, screenFirst: boolean | string = false) {
  return useRowWindow(count, (y, v, overscan) => fixedWindow(count, rowH, y, Math.min(v, maxView), overscan), known, screenFirst);
}

export function useVariableWindow(prefix: Float64Array) {
  return useRowWindow(prefix.length - 1, (y, v) => variableWindow(prefix, y, v));
}
