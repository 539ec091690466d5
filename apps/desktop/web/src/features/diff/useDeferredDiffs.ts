// Loads the file diffs of a change set as they are needed: small files at once (unless the view shows one
// file at a time), bigger ones when they come into view, the biggest and lockfiles only when asked, in
// batches of 40 paths.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import type { FileDiff, FileStat } from '../../api/records';
import { BATCH_SIZE, loadPolicy, type DeferredInfo, type LoadPolicy } from './rules';

interface LoaderState {
  loaded: Map<string, FileDiff>;
  inflight: Set<string>;
  failed: Set<string>;
}

const empty = (): LoaderState => ({ loaded: new Map(), inflight: new Set(), failed: new Set() });

// Per statistics entry, made once and only for the entries asked about: a change set of 5,000 files
// costs the policies of the files drawn and of those the prefetch has reached.
const policies = new WeakMap<FileStat, LoadPolicy>();
const policyOf = (s: FileStat) => {
  let p = policies.get(s);
  if (p === undefined) policies.set(s, (p = loadPolicy(s)));
  return p;
};

/** Batches asked of the back end at once; the rest wait in order, so the first files answer first. */
export const IN_FLIGHT = 2;

export type FileLoadState = 'loaded' | 'loading' | 'error' | 'idle';

/**
 * The loader without React: one generation per change set; answers of older generations are dropped.
 * Files the view asks for wait in a queue ahead of the prefetch, which walks the change set in order
 * from a cursor (nothing is listed up front); batches go out at most IN_FLIGHT at a time, so the first
 * batch's answer (the files at the top) is not queued behind every other batch of a big change set.
 */
export class DeferredLoader {
  state: LoaderState = empty();
  private generation = 0;
  private stats: readonly FileStat[] = [];
  /** where the prefetch walk is: files from here on that it will load show as loading */
  private cursor = 0;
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
   * A new generation for stats with nothing sent: the files the prefetch will load already show as
   * loading (the view's first drawing of a change set needs no second one once the requests go out),
   * and `send` starts them once it is on screen. Costs nothing per file.
   */
  prepare(stats: readonly FileStat[] | null) {
    this.generation++;
    this.sending = 0;
    this.stats = stats ?? [];
    this.cursor = 0;
    this.queue = [];
    this.waiting = new Set();
    this.state = empty();
  }

  /** Sends the waiting batches, at most IN_FLIGHT at a time. */
  send() {
    this.pump();
  }

  /** The load state of the change set's file at index i (a binary file is never loaded: 'idle'). */
  stateAt(i: number): FileLoadState {
    const s = this.stats[i];
    if (!s) return 'idle';
    const { loaded, inflight, failed } = this.state;
    if (loaded.has(s.path)) return 'loaded';
    if (inflight.has(s.path)) return 'loading';
    if (failed.has(s.path)) return 'error';
    return this.prefetch && i >= this.cursor && !s.binary && policyOf(s) === 'prefetch' ? 'loading' : 'idle';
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

  /** The next batch: the asked-for paths first, then the prefetch's next files. */
  private nextBatch(): string[] {
    const batch = this.queue.splice(0, BATCH_SIZE);
    for (const p of batch) this.waiting.delete(p);
    if (!this.prefetch) return batch;
    const { loaded, inflight, failed } = this.state;
    const taken: string[] = [];
    while (batch.length < BATCH_SIZE && this.cursor < this.stats.length) {
      const s = this.stats[this.cursor++];
      if (s.binary || policyOf(s) !== 'prefetch' || loaded.has(s.path) || inflight.has(s.path) || failed.has(s.path)) continue;
      batch.push(s.path);
      taken.push(s.path);
    }
    // they showed as loading before the cursor passed them and still do: the same state, in place
    for (const p of taken) inflight.add(p);
    return batch;
  }

  private pump() {
    const gen = this.generation;
    while (this.sending < IN_FLIGHT) {
      const batch = this.nextBatch();
      if (batch.length === 0) return;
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

/** What the multi-file diff asks of the files not loaded: a map, or the loader's positional lookup. */
export interface DeferredLookup {
  get(path: string): DeferredInfo | undefined;
  has(path: string): boolean;
  /** the same for the change set's file at index i, when `path` is that file's (else by path) */
  getAt?(i: number, path: string): DeferredInfo | undefined;
  hasAt?(i: number, path: string): boolean;
  /** every file but the binary ones is deferred (nothing loaded yet): each file has the same rows */
  allDeferred?: boolean;
}

// The change set's own lists, made once per statistics answer: the bare file of each entry (what the
// list shows until its diff arrives) and, only when asked by path, the index of each path.
const bareLists = new WeakMap<readonly FileStat[], FileDiff[]>();
const NO_HUNKS: FileDiff['hunks'] = [];
function bareOf(stats: readonly FileStat[]): FileDiff[] {
  let list = bareLists.get(stats);
  if (!list) {
    list = new Array<FileDiff>(stats.length);
    for (let i = 0; i < stats.length; i++) {
      const s = stats[i];
      list[i] = { path: s.path, oldPath: s.oldPath, binary: s.binary, hunks: NO_HUNKS };
    }
    bareLists.set(stats, list);
  }
  return list;
}
const pathIndexes = new WeakMap<readonly FileStat[], Map<string, number>>();
function indexOfPath(stats: readonly FileStat[], path: string): number | undefined {
  let index = pathIndexes.get(stats);
  if (!index) {
    index = new Map();
    for (let i = 0; i < stats.length; i++) if (!index.has(stats[i].path)) index.set(stats[i].path, i);
    pathIndexes.set(stats, index);
  }
  return index.get(path);
}

/** The deferred files of one loader state, read by position (or by path, through an index made once). */
class ChangeSetDeferred implements DeferredLookup {
  readonly allDeferred: boolean;

  constructor(
    private stats: readonly FileStat[],
    private loader: DeferredLoader,
  ) {
    // a loaded file comes with a new loader state, and so a new lookup
    this.allDeferred = loader.state.loaded.size === 0;
  }

  private infoAt(i: number): DeferredInfo | undefined {
    const s = this.stats[i];
    if (!s || s.binary) return undefined;
    const state = this.loader.stateAt(i);
    if (state === 'loaded') return undefined;
    const reason = policyOf(s);
    return { reason, lines: s.added + s.deleted, state, autoload: reason === 'lazy' || reason === 'prefetch' };
  }

  private deferredAt(i: number): boolean {
    const s = this.stats[i];
    if (!s || s.binary) return false;
    const { loaded } = this.loader.state;
    return loaded.size === 0 || !loaded.has(s.path);
  }

  getAt(i: number, path: string) {
    return this.stats[i]?.path === path ? this.infoAt(i) : this.get(path);
  }

  hasAt(i: number, path: string) {
    return this.stats[i]?.path === path ? this.deferredAt(i) : this.has(path);
  }

  get(path: string) {
    const i = indexOfPath(this.stats, path);
    return i === undefined ? undefined : this.infoAt(i);
  }

  has(path: string) {
    const i = indexOfPath(this.stats, path);
    return i !== undefined && this.deferredAt(i);
  }
}

export interface DeferredDiffs {
  /** the change set's files in its order: each loaded diff, or the bare file until then */
  files: FileDiff[];
  byPath: { get(path: string): FileDiff | undefined };
  deferred: DeferredLookup;
  request: (paths: readonly string[]) => void;
}

/** prefetch: false loads nothing before a file is shown (a view of one file at a time). */
export function useDeferredDiffs(stats: readonly FileStat[] | null, fetch: (paths: string[]) => Promise<FileDiff[]>, { prefetch = true } = {}): DeferredDiffs {
  const [, setTick] = useState(0);
  // Answers of many batches arrive in a burst: the list is drawn again once per frame, not once per answer,
  // and in that frame's own callback (flushSync: a plain state set there would wait for a task React
  // schedules after the frame, and the lines would show a frame later).
  const frame = useRef(0);
  const loaderRef = useRef<DeferredLoader | null>(null);
  if (!loaderRef.current)
    loaderRef.current = new DeferredLoader(fetch, () => {
      if (frame.current) return;
      frame.current = requestAnimationFrame(() => {
        frame.current = 0;
        flushSync(() => setTick((t) => t + 1));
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
    const list = stats ?? NO_STATS;
    const files = changeSetFiles(list, state.loaded);
    const byPath = {
      get: (path: string) => {
        const i = indexOfPath(list, path);
        return i === undefined ? undefined : files[i];
      },
    };
    return { files, byPath, deferred: deferredLookup(list, loader), request };
    // the state is read through the loader; a new state object is what changed
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [stats, state, request, loader]);
}

/** The change set's files in its order: each loaded diff, or the bare file (one pass; none while nothing is loaded). */
export function changeSetFiles(stats: readonly FileStat[], loaded: ReadonlyMap<string, FileDiff>): FileDiff[] {
  const bare = bareOf(stats);
  if (loaded.size === 0) return bare;
  const files = bare.slice();
  for (let i = 0; i < stats.length; i++) {
    const d = loaded.get(stats[i].path);
    if (d) files[i] = d;
  }
  return files;
}

/** The files of stats the loader has not loaded, as the multi-file diff reads them. */
export function deferredLookup(stats: readonly FileStat[], loader: DeferredLoader): DeferredLookup {
  return new ChangeSetDeferred(stats, loader);
}

const NO_STATS: readonly FileStat[] = [];
