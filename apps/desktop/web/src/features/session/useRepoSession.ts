// The open repository: which one, its overview and graph, counts for badges, the undo stack and the
// draft message; kept fresh after actions, on file-system events and by periodic fetch, with its
// journal saved in the back end.
import { useCallback, useEffect, useMemo, useRef, useState, type MutableRefObject } from 'react';
import * as api from '../../api/operations';
import { DEFAULT_GRAPH_LIMIT, EMPTY_FILTER } from '../../api/operations';
import type { ConflictState, FileDiff, FsChange, GraphView, HistoryFilter, RecoveryPoint, RepoGraph, RepoOverview } from '../../api/records';
import { addRecent, loadRecents, type RecentRepo } from '../../settings/recents';
import type { Settings } from '../../settings/settings';
import { afterPaint } from './afterPaint';
import { eventRefresh, graphKey, isMissingCommand, journalWrite, mergeQueued, readJournal, splitEvent, type Change } from './rules';

export const EMPTY_VIEW: GraphView = { focus: null, hiddenBranches: [], collapsed: [] };
/** What the workspace's frame shows while an opening's graph is still on its way: no rows, no refs. */
export const NO_GRAPH: RepoGraph = {
  defaultBranch: '', baseBranch: '', refs: [], commits: [], omittedBranches: [], strandedTips: [],
  layout: { commits: [], edges: [], laneCount: 0, foldable: [] },
} as unknown as RepoGraph;
export const MAX_UNDO = 20;
const GRAPH_DELAY_MS = 120;
const JOURNAL_DELAY_MS = 400;
/** How long an opening's graph may take after its overview before the workspace's frame is built. */
const FRAME_AFTER_MS = 40;

export interface DiffPreviewRef {
  file: string;
  staged: boolean;
  expanded: boolean;
}

export interface SessionInputs {
  fail: (e: unknown) => void;
  busy: { busyRef: MutableRefObject<boolean>; setBusy: (b: boolean) => void };
  settings: Pick<Settings, 'fetchOnOpen' | 'autoFetchMinutes'>;
  preview: {
    open: boolean;
    diffRef: MutableRefObject<DiffPreviewRef | null>;
    setDiff: (d: { file: string; staged: boolean; diff: FileDiff; expanded: boolean } | null) => void;
    /** tells when `open` may have changed without a render of the caller */
    subscribe?: (changed: () => void) => () => void;
  };
  onLeaveRepo: () => void;
  onRepoOpened: (path: string) => void;
}

/** The overview, or for a back end without that command, the same record from status and graph. */
async function overviewOf(path: string, graph: Promise<RepoGraph>): Promise<RepoOverview> {
  try {
    return await api.fetchOverview(path);
  } catch (e) {
    if (!isMissingCommand(e)) throw e;
    const [status, g] = await Promise.all([api.fetchStatus(path), graph]);
    return { gitVersion: '', status, commits: g.commits.slice(0, 20) } as RepoOverview;
  }
}

/**
 * An opening whose overview arrived before its graph: the page builds the workspace's frame from it,
 * hidden, so that the graph's answer has only the rows left to draw. `seq` numbers the opening.
 */
export interface Preparing {
  path: string;
  overview: RepoOverview;
  seq: number;
}

export function useRepoSession({ fail, busy, settings, preview, onLeaveRepo, onRepoOpened }: SessionInputs) {
  const [repoPath, setRepoPath] = useState<string | null>(null);
  const [preparing, setPreparing] = useState<Preparing | null>(null);
  // The opening that the shown workspace belongs to (the `seq` of its preparing frame, if it had one).
  const [shownSeq, setShownSeq] = useState(0);
  const [overview, setOverview] = useState<RepoOverview | null>(null);
  const [graph, setGraph] = useState<RepoGraph | null>(null);
  const [view, setViewState] = useState<GraphView>(EMPTY_VIEW);
  const [graphFilter, setGraphFilter] = useState<HistoryFilter>(EMPTY_FILTER);
  const [graphLimit, setGraphLimit] = useState(DEFAULT_GRAPH_LIMIT);
  const [loadingMore, setLoadingMore] = useState(false);
  const [recents, setRecents] = useState<RecentRepo[]>(() => loadRecents());
  const [conflict, setConflict] = useState<ConflictState | null>(null);
  const [remoteCount, setRemoteCount] = useState(0);
  const [stashCount, setStashCount] = useState(0);
  const [submoduleCount, setSubmoduleCount] = useState(0);
  const [opening, setOpening] = useState(false);
  const [undoStack, setUndoStackState] = useState<RecoveryPoint[]>([]);
  // Counts each opening, so the reads that wait for the drawn workspace run again for the same path.
  const [openings, setOpenings] = useState(0);
  const [draftMessage, setDraftMessageState] = useState('');

  // Mirrors readable by actions at once, before a render.
  const viewRef = useRef(view);
  const undoStackRef = useRef(undoStack);
  const draftRef = useRef(draftMessage);
  const pathRef = useRef(repoPath);
  const filterRef = useRef(graphFilter);
  const limitRef = useRef(graphLimit);
  viewRef.current = view;
  filterRef.current = graphFilter;
  limitRef.current = graphLimit;
  pathRef.current = repoPath;

  const setView = useCallback((next: GraphView | ((v: GraphView) => GraphView)) => {
    setViewState((prev) => {
      const v = typeof next === 'function' ? next(prev) : next;
      viewRef.current = v;
      return v;
    });
  }, []);
  const setUndoStack = useCallback((next: RecoveryPoint[] | ((s: RecoveryPoint[]) => RecoveryPoint[])) => {
    const v = typeof next === 'function' ? next(undoStackRef.current) : next;
    undoStackRef.current = v;
    setUndoStackState(v);
  }, []);
  const setDraftMessage = useCallback((next: string) => {
    draftRef.current = next;
    setDraftMessageState(next);
  }, []);

  // Refresh bookkeeping, outside rendering.
  const lastFull = useRef(0);
  const lastStatus = useRef(0);
  const generation = useRef(0);
  // Every read of the status is numbered: an older read that answers late never replaces a newer one.
  const statusGeneration = useRef(0);
  const lastGraphKey = useRef('');
  const queued = useRef<Change | null>(null);
  const openSeq = useRef(0);
  // Journal bookkeeping: whether the open repository's journal was read, and what opening set.
  const journal = useRef<{ path: string | null; loaded: boolean; opened: { stack: unknown; draft: unknown; hidden: unknown } }>({
    path: null,
    loaded: false,
    opened: { stack: null, draft: null, hidden: null },
  });

  // A full read. The opening hands the view as a promise (the journal holds its hidden branches): the
  // overview, conflict state and remotes start beside the journal's read, the graph once it answered.
  // An opening (its number in `opening`) whose overview comes before the graph hands it out at once for
  // the workspace's frame.
  const readAll = useCallback(async (path: string, view: GraphView | Promise<GraphView>, opening: number | null) => {
    lastFull.current = Date.now();
    const gen = ++generation.current;
    const sgen = ++statusGeneration.current;
    const graphP = Promise.resolve(view).then((v) => {
      lastGraphKey.current = graphKey(path, v, filterRef.current, limitRef.current);
      return api.fetchGraph(path, v, filterRef.current, limitRef.current);
    });
    const overviewP = overviewOf(path, graphP);
    if (opening !== null) {
      // answered or failed: either way there is no frame to build for it any more
      let graphDone = false;
      graphP.then(() => void (graphDone = true), () => void (graphDone = true));
      // once the graph's request is out (it waits for the journal), so building the frame holds up no
      // request, and only for a graph still out a moment later: a small repository's answers come
      // together and open in one render, as before
      Promise.all([overviewP, view]).then(([ov]) => {
        setTimeout(() => {
          if (!graphDone && gen === generation.current) setPreparing({ path, overview: ov, seq: opening });
        }, FRAME_AFTER_MS);
      }, () => undefined);
    }
    const [ov, g, cs, rs] = await Promise.all([
      overviewP,
      graphP,
      api.conflictState(path).catch(() => null),
      api.remotes(path).catch(() => []),
    ]);
    // A full read that a newer one overtook answers nothing: its HEAD and branches may predate a commit
    // the newer read already shows.
    if (gen !== generation.current) return;
    if (sgen === statusGeneration.current) setOverview(ov);
    else setOverview((o) => (o ? { ...ov, status: o.status } : ov));
    setGraph(g);
    setConflict(cs ?? null);
    setRemoteCount(Array.isArray(rs) ? rs.length : 0);
    // The opening reads the stash count once the workspace is drawn (below).
    if (opening === null) api.stashList(path).then((l) => setStashCount(Array.isArray(l) ? l.length : 0), () => setStashCount(0));
  }, []);

  const refresh = useCallback((path: string, v: GraphView) => readAll(path, v, null), [readAll]);

  const refreshSafe = useCallback((path: string, v: GraphView) => refresh(path, v).catch(fail), [refresh, fail]);

  const refreshStatus = useCallback(async (path: string) => {
    lastStatus.current = Date.now();
    const sgen = ++statusGeneration.current;
    const [status, cs] = await Promise.all([api.fetchStatus(path), api.conflictState(path).catch(() => null)]);
    if (sgen !== statusGeneration.current) return;
    setOverview((o) => (o ? { ...o, status } : o));
    setConflict(cs ?? null);
  }, []);

  const refreshStatusSafe = useCallback((path: string) => refreshStatus(path).catch(fail), [refreshStatus, fail]);

  const leaveResets = useCallback(() => {
    onLeaveRepo();
    setView((v) => ({ ...v, focus: null }));
    setGraphFilter(EMPTY_FILTER);
    filterRef.current = EMPTY_FILTER;
    setGraphLimit(DEFAULT_GRAPH_LIMIT);
    limitRef.current = DEFAULT_GRAPH_LIMIT;
    setConflict(null);
  }, [onLeaveRepo, setView]);

  const openRepo = useCallback(
    async (path: string) => {
      busy.setBusy(true);
      setOpening(true);
      const seq = ++openSeq.current;
      try {
        const root = await api.repoRoot(path).catch(() => path);
        if (root !== pathRef.current) leaveResets();
        let loaded = true;
        const j = api
          .loadJournal(root)
          .catch(() => {
            loaded = false;
            return null;
          })
          .then(readJournal);
        const view = j.then((r): GraphView => ({ focus: null, hiddenBranches: r.hiddenBranches, collapsed: [] }));
        await readAll(root, view, seq);
        const [stored, v] = [await j, await view];
        journal.current = { path: root, loaded, opened: { stack: stored.undoStack, draft: stored.draftMessage, hidden: stored.hiddenBranches } };
        setView(v);
        pathRef.current = root;
        setRepoPath(root);
        setShownSeq(seq);
        setPreparing((p) => (p?.seq === seq ? null : p));
        setOpenings((n) => n + 1);
        setUndoStack(stored.undoStack);
        setDraftMessage(stored.draftMessage);
        onRepoOpened(root);
        addRecent(root);
        setRecents(loadRecents());
        if (settings.fetchOnOpen) {
          try {
            await api.fetchRemote(root);
            await refresh(root, viewRef.current);
          } catch {
            // fetching on open is a convenience; the repository is open either way
          }
        }
      } catch (e) {
        fail(e);
      } finally {
        setPreparing((p) => (p?.seq === seq ? null : p));
        busy.setBusy(false);
        setOpening(false);
      }
    },
    [busy, fail, leaveResets, onRepoOpened, readAll, refresh, setDraftMessage, setUndoStack, setView, settings.fetchOnOpen],
  );

  const initRepo = useCallback(async () => {
    try {
      const dest = await api.pickFolder();
      if (!dest) return;
      const made = await api.initRepo(dest);
      await openRepo(made);
    } catch (e) {
      fail(e);
    }
  }, [fail, openRepo]);

  const closeRepo = useCallback(() => {
    leaveResets();
    pathRef.current = null;
    journal.current = { path: null, loaded: false, opened: { stack: null, draft: null, hidden: null } };
    setRepoPath(null);
    setOverview(null);
    setGraph(null);
  }, [leaveResets]);

  const clearFocus = useCallback(() => setView((v) => (v.focus === null ? v : { ...v, focus: null })), [setView]);
  const loadMore = useCallback(() => {
    setLoadingMore(true);
    setGraphLimit((l) => l + DEFAULT_GRAPH_LIMIT);
  }, []);

  // The graph follows the view, filter and limit, 120 ms after the last change.
  useEffect(() => {
    if (!repoPath) return;
    const key = graphKey(repoPath, view, graphFilter, graphLimit);
    if (key === lastGraphKey.current) {
      setLoadingMore(false);
      return;
    }
    const timer = setTimeout(() => {
      lastGraphKey.current = key;
      const gen = ++generation.current;
      api.fetchGraph(repoPath, view, graphFilter, graphLimit).then(
        (g) => {
          if (gen !== generation.current) return;
          setGraph(g);
          setLoadingMore(false);
        },
        (e) => {
          if (gen !== generation.current) return;
          fail(e);
          setLoadingMore(false);
        },
      );
    }, GRAPH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [repoPath, view, graphFilter, graphLimit, fail]);

  // File-system events of the open repository.
  const previewRef = useRef(preview);
  previewRef.current = preview;
  const runEvent = useCallback(
    (e: Change) => {
      const path = pathRef.current;
      if (!path) return;
      const what = eventRefresh(e, lastFull.current, lastStatus.current);
      if (what === 'full') refresh(path, viewRef.current).catch(() => undefined);
      else if (what === 'status') refreshStatus(path).catch(() => undefined);
    },
    [refresh, refreshStatus],
  );

  const reloadDiff = useCallback(
    async (path: string) => {
      const p = previewRef.current;
      await refreshStatus(path).catch(() => undefined);
      const shown = p.diffRef.current;
      if (!shown) return;
      try {
        const diff = await api.fileDiff(path, shown.file, shown.staged, shown.expanded ? 100000 : null);
        const now = previewRef.current.diffRef.current;
        if (!now || now.file !== shown.file || now.staged !== shown.staged) return;
        if (diff.hunks.length === 0 && !diff.binary) previewRef.current.setDiff(null);
        else previewRef.current.setDiff({ file: shown.file, staged: shown.staged, diff, expanded: shown.expanded });
      } catch {
        // the preview keeps what it shows
      }
    },
    [refreshStatus],
  );

  const onChange = useCallback(
    (e: FsChange) => {
      const open = previewRef.current.open;
      const { now, queued: later } = splitEvent(e, open);
      queued.current = mergeQueued(queued.current, later);
      if (!now) return;
      const path = pathRef.current;
      if (open && previewRef.current.diffRef.current && path) void reloadDiff(path);
      else runEvent(now);
    },
    [reloadDiff, runEvent],
  );

  // The watch starts once the workspace is drawn: watching a large tree's folders takes the back end a while.
  useEffect(() => {
    if (!repoPath) return;
    let stop: (() => void) | null = null;
    let stopped = false;
    const cancel = afterPaint(() => {
      api.watchRepo(repoPath, onChange).then(
        (s) => {
          if (stopped) s();
          else stop = s;
        },
        () => undefined,
      );
    });
    return () => {
      stopped = true;
      cancel();
      stop?.();
    };
  }, [repoPath, onChange]);

  // The counts an opening shows in badges and menus, read once its workspace is drawn.
  useEffect(() => {
    if (!repoPath) return;
    let live = true;
    const cancel = afterPaint(() => {
      api.stashList(repoPath).then((l) => live && setStashCount(Array.isArray(l) ? l.length : 0), () => live && setStashCount(0));
      api.submodules(repoPath).then((s) => live && setSubmoduleCount(Array.isArray(s) ? s.length : 0), () => live && setSubmoduleCount(0));
    });
    return () => {
      live = false;
      cancel();
    };
  }, [repoPath, openings]);

  // A closing preview hands the waiting event to the event rule.
  const handOver = useCallback(() => {
    if (previewRef.current.open || !queued.current) return;
    const e = queued.current;
    queued.current = null;
    runEvent(e);
  }, [runEvent]);
  useEffect(handOver, [preview.open, handOver]);
  useEffect(() => preview.subscribe?.(handOver), [preview.subscribe, handOver]);

  // The journal: 400 ms after the last change of the path, stack, draft or hidden branches.
  useEffect(() => {
    if (!repoPath) return;
    const j = journal.current;
    if (j.path !== repoPath) return;
    const hidden = view.hiddenBranches;
    const changed = undoStack !== j.opened.stack || draftMessage !== j.opened.draft || hidden !== j.opened.hidden;
    const timer = setTimeout(() => {
      const what = journalWrite(j.loaded, changed, undoStack, draftMessage, hidden);
      if (what === 'skip') return;
      // Once the user changed something, this session's journal is the one to keep.
      j.loaded = true;
      const done = what === 'clear' ? api.clearJournal(repoPath) : api.saveJournal(repoPath, { undoStack, draftMessage, hiddenBranches: hidden });
      done.catch(() => undefined);
    }, JOURNAL_DELAY_MS);
    return () => clearTimeout(timer);
  }, [repoPath, undoStack, draftMessage, view.hiddenBranches]);

  // Periodic fetch while a repository is open.
  useEffect(() => {
    if (!repoPath || !(settings.autoFetchMinutes > 0)) return;
    const timer = setInterval(() => {
      if (busy.busyRef.current) return;
      api.fetchRemote(repoPath).then(
        () => refreshSafe(repoPath, viewRef.current),
        () => undefined,
      );
    }, settings.autoFetchMinutes * 60000);
    return () => clearInterval(timer);
  }, [repoPath, settings.autoFetchMinutes, busy.busyRef, refreshSafe]);

  // A new session object only when something in it changed, so views given the session can skip renders.
  return useMemo(
    () => ({
      repoPath, overview, graph, view, graphFilter, graphLimit, loadingMore, recents, conflict,
      remoteCount, stashCount, submoduleCount, opening, preparing, shownSeq, undoStack, draftMessage,
      setView, viewRef, clearFocus, setGraphFilter, loadMore, setRecents, setUndoStack, undoStackRef,
      setDraftMessage, draftRef, refresh, refreshSafe, refreshStatus, refreshStatusSafe, openRepo, initRepo, closeRepo,
    }),
    [
      repoPath, overview, graph, view, graphFilter, graphLimit, loadingMore, recents, conflict,
      remoteCount, stashCount, submoduleCount, opening, preparing, shownSeq, undoStack, draftMessage,
      setView, clearFocus, loadMore, setUndoStack, setDraftMessage, refresh, refreshSafe, refreshStatus,
      refreshStatusSafe, openRepo, initRepo, closeRepo,
    ],
  );
}

export type RepoSession = ReturnType<typeof useRepoSession>;
