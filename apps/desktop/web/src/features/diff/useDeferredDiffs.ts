// Loads the file diffs of a change set as they are needed: small files at once (unless the view shows one
// file at a time), bigger ones when they come into view, the biggest and lockfiles only when asked, in
// batches of 40 paths.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { FileDiff, FileStat } from '../../api/records';
import { batches, loadPolicy, type DeferredInfo } from './rules';

interface LoaderState {
  loaded: Map<string, FileDiff>;
  inflight: Set<string>;
  failed: Set<string>;
}

const empty = (): LoaderState => ({ loaded: new Map(), inflight: new Set(), failed: new Set() });

/** The loader without React: one generation per change set; answers of older generations are dropped. */
export class DeferredLoader {
  state: LoaderState = empty();
  private generation = 0;

  constructor(
    private fetch: (paths: string[]) => Promise<FileDiff[]>,
    private onChange: () => void,
    private prefetch = true,
  ) {}

  setFetch(fetch: (paths: string[]) => Promise<FileDiff[]>) {
    this.fetch = fetch;
  }

  reset(stats: readonly FileStat[] | null) {
    this.generation++;
    this.state = empty();
    this.onChange();
    if (stats && this.prefetch) this.request(stats.filter((s) => !s.binary && loadPolicy(s) === 'prefetch').map((s) => s.path));
  }

  request(paths: readonly string[]) {
    const { loaded, inflight } = this.state;
    const wanted = [...new Set(paths)].filter((p) => !loaded.has(p) && !inflight.has(p));
    if (wanted.length === 0) return;
    const gen = this.generation;
    const inflightNext = new Set(inflight);
    const failedNext = new Set(this.state.failed);
    for (const p of wanted) {
      inflightNext.add(p);
      failedNext.delete(p);
    }
    this.state = { ...this.state, inflight: inflightNext, failed: failedNext };
    this.onChange();
    for (const batch of batches(wanted)) {
      this.fetch(batch).then(
        (diffs) => this.settle(gen, batch, diffs),
        () => this.settle(gen, batch, null),
      );
    }
  }

  private settle(gen: number, batch: string[], diffs: FileDiff[] | null) {
    if (gen !== this.generation) return;
    const loaded = new Map(this.state.loaded);
    const inflight = new Set(this.state.inflight);
    const failed = new Set(this.state.failed);
    for (const d of diffs ?? []) loaded.set(d.path, d);
    for (const p of batch) {
      inflight.delete(p);
      if (!loaded.has(p)) failed.add(p);
    }
    this.state = { loaded, inflight, failed };
    this.onChange();
  }
}

export interface DeferredDiffs {
  files: FileDiff[];
  byPath: Map<string, FileDiff>;
  deferred: Map<string, DeferredInfo>;
  request: (paths: readonly string[]) => void;
}

/** prefetch: false loads nothing before a file is shown (a view of one file at a time). */
export function useDeferredDiffs(stats: readonly FileStat[] | null, fetch: (paths: string[]) => Promise<FileDiff[]>, { prefetch = true } = {}): DeferredDiffs {
  const [, setTick] = useState(0);
  // Answers of many batches arrive in a burst: the list is drawn again once per frame, not once per answer.
  const frame = useRef(0);
  const loaderRef = useRef<DeferredLoader | null>(null);
  if (!loaderRef.current)
    loaderRef.current = new DeferredLoader(fetch, () => {
      if (frame.current) return;
      frame.current = requestAnimationFrame(() => {
        frame.current = 0;
        setTick((t) => t + 1);
      });
    }, prefetch);
  const loader = loaderRef.current;
  loader.setFetch(fetch);
  useEffect(() => () => {
    cancelAnimationFrame(frame.current);
    frame.current = 0;
  }, []);

  useEffect(() => {
    loader.reset(stats);
  }, [loader, stats]);

  const state = loader.state;
  const request = useCallback((paths: readonly string[]) => loader.request(paths), [loader]);
  return useMemo(() => {
    const files: FileDiff[] = [];
    const byPath = new Map<string, FileDiff>();
    const deferred = new Map<string, DeferredInfo>();
    for (const s of stats ?? []) {
      const d = state.loaded.get(s.path) ?? { path: s.path, oldPath: s.oldPath, binary: s.binary, hunks: [] };
      files.push(d);
      byPath.set(s.path, d);
      if (!s.binary && !state.loaded.has(s.path)) {
        const reason = loadPolicy(s);
        deferred.set(s.path, {
          reason,
          lines: s.added + s.deleted,
          state: state.inflight.has(s.path) ? 'loading' : state.failed.has(s.path) ? 'error' : 'idle',
          autoload: reason === 'lazy' || reason === 'prefetch',
        });
      }
    }
    return { files, byPath, deferred, request };
  }, [stats, state, request]);
}
