// Loads the file diffs of a change set as they are needed: small files at once (unless the view shows one
// file at a time), bigger ones when they come into view, the biggest and lockfiles only when asked, in
// batches of 40 paths.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { FileDiff, FileStat } from '../../api/records';
import { BATCH_SIZE, loadPolicy, type DeferredInfo, type LoadPolicy } from './rules';

interface LoaderState {
  loaded: Map<string, FileDiff>;
  inflight: Set<string>;
  failed: Set<string>;
}

const empty = (): LoaderState => ({ loaded: new Map(), inflight: new Set(), failed: new Set() });

// Per statistics entry, made once: each arriving batch lists the change set again, and a set of 5,000
// files would otherwise make 5,000 placeholders and policy strings per batch.
const policies = new WeakMap<FileStat, LoadPolicy>();
const policyOf = (s: FileStat) => {
  let p = policies.get(s);
  if (p === undefined) policies.set(s, (p = loadPolicy(s)));
  return p;
};
const bareDiffs = new WeakMap<FileStat, FileDiff>();
const bareOf = (s: FileStat) => {
  let d = bareDiffs.get(s);
  if (!d) bareDiffs.set(s, (d = { path: s.path, oldPath: s.oldPath, binary: s.binary, hunks: [] }));
  return d;
};

/** Batches asked of the back end at once; the rest wait in order, so the first files answer first. */
export const IN_FLIGHT = 2;

/**
 * The loader without React: one generation per change set; answers of older generations are dropped.
 * Paths wait in a queue and go out in batches, at most IN_FLIGHT at a time: the first batch's answer
 * (the files at the top) is not queued behind every other batch of a big change set, and a file asked
 * for by the view goes ahead of the prefetch.
 */
export class DeferredLoader {
  state: LoaderState = empty();
  private generation = 0;
  private queue: string[] = [];
  private waiting = new Set<string>();
  private sending = 0;

  constructor(
    private fetch: (paths: string[]) => Promise<FileDiff[]>,
    private onChange: () => void,
    private prefetch = true,
  ) {}

  setFetch(fetch: (paths: string[]) => Promise<FileDiff[]>) {
    this.fetch = fetch;
  }

  reset(stats: readonly FileStat[] | null) {
    this.prepare(stats);
    this.onChange();
    this.send();
  }

  /**
   * A new generation for stats, with the files to prefetch already marked as loading and queued, but
   * nothing sent: the view's first drawing of a change set shows them loading (no second drawing once
   * the requests go out), and `send` starts them once it is on screen.
   */
  prepare(stats: readonly FileStat[] | null) {
    this.generation++;
    this.sending = 0;
    const paths: string[] = [];
    if (stats && this.prefetch) for (const s of stats) if (!s.binary && policyOf(s) === 'prefetch') paths.push(s.path);
    const queued = new Set(paths);
    this.queue = [...queued];
    this.waiting = new Set(queued);
    this.state = { loaded: new Map(), inflight: new Set(queued), failed: new Set() };
  }

  /** Sends the waiting batches, at most IN_FLIGHT at a time. */
  send() {
    this.pump();
  }

  /** Loads paths: ahead of the waiting ones (a file the view needs), or after them (prefetch). */
  request(paths: readonly string[], ahead = true) {
    const { loaded, inflight } = this.state;
    const asked = [...new Set(paths)];
    const fresh = asked.filter((p) => !loaded.has(p) && !inflight.has(p));
    const moved = ahead ? asked.filter((p) => this.waiting.has(p)) : [];
    // the view asks again for what it shows on each scroll step: paths already in the next batch stay put
    if (fresh.length === 0 && moved.every((p) => { const i = this.queue.indexOf(p); return i >= 0 && i < BATCH_SIZE; })) return;
    if (fresh.length > 0) {
      const inflightNext = new Set(inflight);
      const failedNext = new Set(this.state.failed);
      for (const p of fresh) {
        inflightNext.add(p);
        failedNext.delete(p);
        this.waiting.add(p);
      }
      this.state = { ...this.state, inflight: inflightNext, failed: failedNext };
      this.onChange();
    }
    if (ahead) {
      const front = new Set([...moved, ...fresh]);
      this.queue = [...asked.filter((p) => front.has(p)), ...this.queue.filter((p) => !front.has(p))];
    } else this.queue.push(...fresh);
    this.pump();
  }

  private pump() {
    const gen = this.generation;
    while (this.sending < IN_FLIGHT && this.queue.length > 0) {
      const batch = this.queue.splice(0, BATCH_SIZE);
      for (const p of batch) this.waiting.delete(p);
      this.sending++;
      this.fetch(batch).then(
        (diffs) => this.settle(gen, batch, diffs),
        () => this.settle(gen, batch, null),
      );
    }
  }

  private settle(gen: number, batch: string[], diffs: FileDiff[] | null) {
    if (gen !== this.generation) return;
    this.sending--;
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
    this.pump();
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

  // a new change set is prepared while drawing, so its first drawing already shows what loads; the
  // requests go out once it is drawn
  const prepared = useRef<readonly FileStat[] | null | undefined>(undefined);
  if (prepared.current !== stats) {
    prepared.current = stats;
    loader.prepare(stats);
  }
  useEffect(() => {
    loader.send();
  }, [loader, stats]);

  const state = loader.state;
  const request = useCallback((paths: readonly string[]) => loader.request(paths), [loader]);
  return useMemo(() => {
    const files: FileDiff[] = [];
    const byPath = new Map<string, FileDiff>();
    const deferred = new Map<string, DeferredInfo>();
    for (const s of stats ?? []) {
      const d = state.loaded.get(s.path) ?? bareOf(s);
      files.push(d);
      byPath.set(s.path, d);
      if (!s.binary && !state.loaded.has(s.path)) {
        const reason = policyOf(s);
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
