// The list of pull requests and the one opened: every answer that belongs to a pull request is applied only
// while that pull request is still the one shown.
import { useCallback, useEffect, useRef, useState } from 'react';
import * as api from '../../api/operations';
import { errorMessage } from '../../api/errors';
import type {
  FileStat,
  ForgeCheck,
  ForgeRepo,
  MergeMethod,
  PullConversation,
  PullQuerySupport,
  PullRequest,
  ReviewState,
} from '../../api/records';
import { translate } from '../../i18n/i18n';
import { toggleOnCurrent, toggleSort, type PullSort, type SortDirection } from './rules';

export interface ModeStatus {
  busy: boolean;
  setBusy: (b: boolean) => void;
  error: string | null;
  setError: (e: string | null) => void;
  fail: (e: unknown) => void;
}

export function useModeStatus(): ModeStatus {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const fail = useCallback((e: unknown) => setError(errorMessage(e)), []);
  return { busy, setBusy, error, setError, fail };
}

export type StateFilter = 'open' | 'closed' | 'all';

export function usePullList(repo: ForgeRepo, status: ModeStatus) {
  const [connected, setConnected] = useState<boolean | null>(null);
  const [token, setToken] = useState('');
  const [pulls, setPulls] = useState<PullRequest[]>([]);
  const [stateFilter, setStateFilterRaw] = useState<StateFilter>('open');
  const [searchInput, setSearchInput] = useState('');
  const [search, setSearchRaw] = useState('');
  const [order, setOrder] = useState<{ sort: PullSort; direction: SortDirection }>({ sort: 'created', direction: 'desc' });
  const [page, setPage] = useState(1);
  const [perPage, setPerPageRaw] = useState(25);
  const [hasMore, setHasMore] = useState(false);
  const [total, setTotal] = useState<number | null>(null);
  const [support, setSupport] = useState<PullQuerySupport>({ sort: false, search: false });
  const [reloads, setReloads] = useState(0);
  const { fail, setBusy, setError } = status;

  useEffect(() => {
    let live = true;
    setConnected(null);
    api
      .forgeHasToken(repo.baseUrl)
      .then((has) => live && setConnected(!!has))
      .catch((e) => {
        if (!live) return;
        setConnected(false);
        fail(e);
      });
    api
      .forgePullQuerySupport(repo)
      .then((s) => live && setSupport({ sort: !!s?.sort, search: !!s?.search }))
      .catch(() => live && setSupport({ sort: false, search: false }));
    return () => {
      live = false;
    };
  }, [repo, fail]);

  useEffect(() => {
    if (connected !== true) return;
    let live = true;
    setBusy(true);
    setError(null);
    const query = {
      state: stateFilter,
      search: support.search && search ? search : null,
      sort: order.sort,
      direction: order.direction,
      page,
      perPage,
    };
    api
      .forgeListPullsPage(repo, query)
      .then((p) => {
        if (!live) return;
        setPulls(p.items);
        setHasMore(p.hasMore);
        setTotal(p.total ?? null);
      })
      .catch((e) => live && fail(e))
      .finally(() => live && setBusy(false));
    return () => {
      live = false;
    };
  }, [connected, repo, stateFilter, search, order, page, perPage, support.search, reloads, fail, setBusy, setError]);

  const setStateFilter = (s: StateFilter) => {
    setStateFilterRaw(s);
    setPage(1);
  };
  const applySearch = () => {
    const q = searchInput.trim();
    if (q !== search) {
      setSearchRaw(q);
      setPage(1);
    }
  };
  const setPerPage = (n: number) => {
    setPerPageRaw(n);
    setPage(1);
  };
  const sortBy = (column: PullSort) => {
    setOrder((o) => toggleSort(o, column));
    setPage(1);
  };
  const connect = async () => {
    const t = token.trim();
    if (!t) return;
    setBusy(true);
    try {
      await api.forgeSetToken(repo.baseUrl, t);
      setToken('');
      setConnected(true);
    } catch (e) {
      fail(e);
    } finally {
      setBusy(false);
    }
  };
  const reload = useCallback(() => setReloads((n) => n + 1), []);

  return {
    connected,
    setConnected,
    token,
    setToken,
    connect,
    pulls,
    stateFilter,
    setStateFilter,
    searchInput,
    setSearchInput,
    search,
    applySearch,
    order,
    sortBy,
    page,
    setPage,
    perPage,
    setPerPage,
    hasMore,
    total,
    support,
    reload,
  };
}

export type PullTab = 'overview' | 'changes';

export function usePullDetail(
  path: string,
  repo: ForgeRepo,
  status: ModeStatus,
  reloadList: () => void,
  onPullsChanged: () => void,
  onToast: (severity: 'success' | 'info' | 'warning' | 'error', text: string) => void,
  onOpened: () => void,
) {
  const [selected, setSelected] = useState<PullRequest | null>(null);
  const current = useRef<number | null>(null);
  const tabs = useRef(new Map<number, PullTab>());
  const [tab, setTab] = useState<PullTab>('overview');
  const [conversation, setConversation] = useState<PullConversation | null>(null);
  const [checks, setChecks] = useState<ForgeCheck[] | null>(null);
  const [checksBusy, setChecksBusy] = useState(false);
  const [stats, setStats] = useState<FileStat[] | null>(null);
  const [diffRefs, setDiffRefs] = useState<{ base: string; head: string } | null>(null);
  const [jumpFile, setJumpFile] = useState<{ path: string; nonce: number } | null>(null);
  const [reviewBody, setReviewBody] = useState('');
  const [mergeMethod, setMergeMethod] = useState<MergeMethod>('merge');
  const [editingBody, setEditingBody] = useState(false);
  const [bodyDraft, setBodyDraft] = useState('');
  const [taskNotice, setTaskNotice] = useState<string | null>(null);
  const { fail, setBusy } = status;
  const still = (n: number) => current.current === n;

  const loadStats = useCallback(
    (pr: PullRequest) => {
      const n = pr.number;
      setStats(null);
      setDiffRefs({ base: pr.baseBranch, head: pr.headBranch });
      api
        .forgePullDiffStat(path, pr.baseBranch, pr.headBranch)
        .then((s) => still(n) && setStats(s))
        .catch((e) => still(n) && fail(e));
    },
    [path, fail],
  );

  const reloadConversation = useCallback(async () => {
    const n = current.current;
    if (n === null) return;
    try {
      const c = await api.forgeGetConversation(repo, n);
      if (still(n)) setConversation(c);
    } catch {
      // the panel keeps what it showed
    }
  }, [repo]);

  const openPr = useCallback(
    (pr: PullRequest) => {
      const n = pr.number;
      setSelected(pr);
      current.current = n;
      setTab(tabs.current.get(n) ?? 'overview');
      setJumpFile(null);
      setConversation(null);
      setReviewBody('');
      setChecks(null);
      setChecksBusy(true);
      setEditingBody(false);
      setTaskNotice(null);
      onOpened();
      api
        .forgeListChecks(repo, n)
        .then((c) => still(n) && setChecks(c))
        .catch(() => still(n) && setChecks([]))
        .finally(() => still(n) && setChecksBusy(false));
      api
        .forgeGetConversation(repo, n)
        .then((c) => still(n) && setConversation(c))
        .catch(() => undefined);
      api
        .forgeGetPull(repo, n)
        .then((p) => still(n) && setSelected(p))
        .catch(() => undefined);
      loadStats(pr);
    },
    [repo, loadStats, onOpened],
  );

  const close = useCallback(() => {
    current.current = null;
    setSelected(null);
  }, []);

  const switchTab = (t: PullTab) => {
    setTab(t);
    if (current.current !== null) tabs.current.set(current.current, t);
  };
  const goToFile = (file: string) => {
    switchTab('changes');
    setJumpFile({ path: file, nonce: Date.now() });
  };

  const refreshChecks = async () => {
    const n = current.current;
    if (n === null) return;
    setChecksBusy(true);
    try {
      const c = await api.forgeListChecks(repo, n);
      if (still(n)) setChecks(c);
    } catch {
      if (still(n)) setChecks([]);
    } finally {
      if (still(n)) setChecksBusy(false);
    }
  };

  /** Runs one service action under the mode's busy flag; failures go to the banner. */
  const action = async (run: () => Promise<void>) => {
    setBusy(true);
    try {
      await run();
    } catch (e) {
      fail(e);
    } finally {
      setBusy(false);
    }
  };

  const reopen = async (n: number) => {
    const fresh = await api.forgeGetPull(repo, n);
    if (still(n)) openPr(fresh);
  };

  const retarget = (target: string) =>
    action(async () => {
      if (!selected) return;
      const base = target.trim();
      if (!base || base === selected.baseBranch) return;
      const n = selected.number;
      const pr = await api.forgeRetargetPull(repo, n, base);
      if (!still(n)) return;
      setSelected(pr);
      loadStats(pr);
      reloadList();
    });

  const saveBody = () =>
    action(async () => {
      if (!selected) return;
      const n = selected.number;
      const pr = await api.forgeUpdatePull(repo, n, selected.title, bodyDraft);
      if (!still(n)) return;
      setSelected(pr);
      setEditingBody(false);
      reloadList();
    });

  /**
   * Ticks a box on the description as it reads on the service now, so edits made there since the page loaded
   * are kept; when the clicked box is no longer what the user saw, nothing is written and the fresh text shows.
   */
  const toggleTask = async (index: number) => {
    if (!selected || selected.state !== 'open') return;
    const n = selected.number;
    const shown = selected.body;
    setTaskNotice(null);
    let fresh: PullRequest;
    try {
      fresh = await api.forgeGetPull(repo, n);
    } catch (e) {
      if (still(n)) fail(e);
      return;
    }
    if (!still(n)) return;
    const plan = toggleOnCurrent(shown, fresh.body, index);
    if (plan.kind !== 'write') {
      setSelected(fresh);
      if (plan.kind === 'moved') setTaskNotice(translate('pr.taskMoved'));
      return;
    }
    setSelected({ ...fresh, body: plan.body });
    try {
      const pr = await api.forgeUpdatePull(repo, n, fresh.title, plan.body);
      if (still(n)) setSelected(pr);
    } catch (e) {
      if (still(n)) {
        setSelected(fresh);
        fail(e);
      }
    }
  };

  const review = (state: ReviewState) =>
    action(async () => {
      if (!selected) return;
      const n = selected.number;
      await api.forgeSubmitReview(repo, n, state, reviewBody.trim());
      setReviewBody('');
      await reopen(n);
    });

  const merge = () =>
    action(async () => {
      if (!selected) return;
      const { number: n, baseBranch } = selected;
      await api.forgeMergePull(repo, n, mergeMethod);
      onToast('success', translate('pr.mergedToast', { n, base: baseBranch }));
      close();
      reloadList();
      onPullsChanged();
    });

  const toggleDraft = () =>
    action(async () => {
      if (!selected) return;
      const n = selected.number;
      await api.forgeSetPullDraft(repo, n, !selected.draft);
      await reopen(n);
      reloadList();
      onPullsChanged();
    });

  /** Thread actions do not take the busy flag; their failure leaves the thread controls usable again. */
  const threadAction = async (run: () => Promise<unknown>) => {
    try {
      await run();
    } catch (e) {
      fail(e);
    } finally {
      await reloadConversation();
    }
  };
  const comments = {
    onAdd: (file: string, side: 'old' | 'new', line: number, body: string) =>
      selected && threadAction(() => api.forgeCommentLine(repo, selected.number, file, line, null, side, body)),
    onReply: (commentId: number, body: string) =>
      selected && threadAction(() => api.forgeReplyComment(repo, selected.number, commentId, body)),
    onResolve: (commentId: number, resolved: boolean) =>
      selected && threadAction(() => api.forgeResolveComment(repo, selected.number, commentId, resolved)),
  };

  const fetchFiles = useCallback(
    (paths: string[]) =>
      diffRefs ? api.forgePullDiffFiles(path, diffRefs.base, diffRefs.head, paths) : Promise.resolve([]),
    [path, diffRefs],
  );

  return {
    selected,
    setSelected,
    openPr,
    close,
    tab,
    switchTab,
    goToFile,
    jumpFile,
    conversation,
    reloadConversation,
    checks,
    checksBusy,
    refreshChecks,
    stats,
    fetchFiles,
    reviewBody,
    setReviewBody,
    mergeMethod,
    setMergeMethod,
    editingBody,
    setEditingBody,
    bodyDraft,
    setBodyDraft,
    taskNotice,
    setTaskNotice,
    retarget,
    saveBody,
    toggleTask,
    review,
    merge,
    toggleDraft,
    comments,
    action,
    current,
  };
}
