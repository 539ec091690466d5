// The centre of the workspace: the branch and its sync state, search and filters, the banners for
// focus and branches beyond the loaded history, and the commit graph with its context menu.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import IconButton from '@mui/material/IconButton';
import InputBase from '@mui/material/InputBase';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import Typography from '@mui/material/Typography';
import { alpha } from '@mui/material/styles';
import { memo, useCallback, useContext, useDeferredValue, useEffect, useMemo, useRef, useState } from 'react';
import * as api from '../../api/operations';
import type { HistoryFilter, Oid, RepoRef } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { GRAPH_COLUMNS_KEY, DEFAULT_GRAPH_COLUMNS, graphColumnsCodec } from '../../settings/keys';
import type { GraphDensity } from '../../settings/settings';
import { usePersistentState } from '../../settings/usePersistentState';
import { MONO_STACK } from '../../theme/tokens';
import { BranchIcon, ChevronDownIcon, CloseIcon } from '../../ui/icons';
import type { GitActions } from '../actions/useGitActions';
import { CommitGraph, GraphEmpty } from '../graph/CommitGraph';
import type { BranchAction } from '../graph/BranchCard';
import { RefChip } from '../graph/RefChip';
import { shortRefName } from '../graph/rules';
import { NO_GRAPH, type RepoSession } from '../session/useRepoSession';
import { FilterPopover } from './FilterPopover';
import { HistoryToolbar } from './HistoryToolbar';
import { criteriaCount, filterSummary, searchIndex, searchMatches, wrapIndex } from './rules';
import { useOps } from '../../ui/opsEntries';
import { PullModeContext } from '../pulls/PullMode';

export const FIND_HISTORY_EVENT = 'tarnvik:find-history';

/** Name shown in the focus banner: the first ref at or ending with the focus id, else a short id. */
export function focusName(refs: RepoRef[], focus: string): string {
  const r = refs.find((x) => x.kind !== 'head' && (x.target === focus || x.name.endsWith(focus)));
  return r ? shortRefName(r.name) : focus.slice(0, 8);
}

export interface HistoryViewProps {
  session: RepoSession;
  actions: GitActions;
  busy: boolean;
  density: GraphDensity;
  onDensityChange?: (d: GraphDensity) => void;
  onCreateTag: (oid: Oid) => void;
  onOpenCommit?: (oid: Oid) => void;
  /** Push without any remote opens the remotes dialog through this. */
  onAddRemote?: () => void;
}

const GRAPH_EMPTY = <GraphEmpty />;

export const HistoryView = memo(function HistoryView({ session, actions, busy, density, onDensityChange, onCreateTag, onOpenCommit, onAddRemote }: HistoryViewProps) {
  const ops = useOps();
  const forgeBranchStats = useContext(PullModeContext)?.forgeBranchStats;
  // no graph yet: the frame of an opening whose graph is on its way (no rows, and no "empty" either)
  const pending = session.graph === null;
  const graph = session.graph ?? NO_GRAPH;
  const status = session.overview?.status;
  const current = status?.branch ?? null;
  const [columns, setColumns] = usePersistentState(GRAPH_COLUMNS_KEY, { ...DEFAULT_GRAPH_COLUMNS }, graphColumnsCodec, { debounceMs: 250 });
  const [selected, setSelected] = useState<Oid | null>(null);
  const [query, setQuery] = useState('');
  // The match stepped to, for the query it was stepped in: a step taken while the deferred query still
  // catches up with the typed one is kept for the typed one, not undone when it arrives.
  const [stepped, setStepped] = useState<{ query: string; at: number }>({ query: '', at: 0 });
  const [menu, setMenu] = useState<{ oid: Oid; x: number; y: number } | null>(null);
  const [filterAnchor, setFilterAnchor] = useState<HTMLElement | null>(null);
  const [strandedOpen, setStrandedOpen] = useState(false);
  const searchBox = useRef<HTMLInputElement>(null);
  const filterButton = useRef<HTMLButtonElement>(null);

  const deferred = useDeferredValue(query);
  // Built only once a search starts, so a large history paints without it.
  const searching = deferred.trim() !== '';
  const index = useMemo(() => (searching ? searchIndex(graph.commits, graph.refs) : null), [searching, graph.commits, graph.refs]);
  const order = useMemo(() => (searching ? graph.layout.commits.map((c) => c.oid) : []), [searching, graph.layout.commits]);
  const matchList = useMemo(() => (index ? searchMatches(order, index, deferred) : null), [order, index, deferred]);
  const matchSet = useMemo(() => (matchList ? new Set(matchList) : null), [matchList]);
  const matchAt = stepped.query === deferred ? stepped.at : 0;
  const active = matchList && matchList.length ? matchList[Math.min(matchAt, matchList.length - 1)] : null;
  useEffect(() => {
    if (active) setSelected(active);
  }, [active]);

  // Mod+F and the find command focus the search box instead of the web view's own find
  useEffect(() => {
    const focusBox = () => {
      searchBox.current?.focus();
      searchBox.current?.select();
    };
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && !e.shiftKey && !e.altKey && e.key.toLowerCase() === 'f') {
        e.preventDefault();
        focusBox();
      }
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener(FIND_HISTORY_EVENT, focusBox);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener(FIND_HISTORY_EVENT, focusBox);
    };
  }, []);

  const step = (d: number) => {
    const list = query === deferred ? matchList : index && searchMatches(order, index, query);
    if (!list || list.length === 0) return;
    setStepped((s) => ({ query, at: wrapIndex(Math.min(s.query === query ? s.at : 0, list.length - 1) + d, list.length) }));
  };

  const view = session.view;
  const collapsed = useMemo(() => new Set(view.collapsed), [view.collapsed]);
  const { setView } = session;
  const onToggleFold = useCallback(
    (merge: Oid) => setView((v) => ({ ...v, collapsed: v.collapsed.includes(merge) ? v.collapsed.filter((x) => x !== merge) : [...v.collapsed, merge] })),
    [setView],
  );
  const onFocus = useCallback((oid: Oid) => setView((v) => ({ ...v, focus: oid })), [setView]);
  const setFilter = (f: HistoryFilter) => session.setGraphFilter(f);

  const path = session.repoPath!;
  // The graph is memoised: what it is handed keeps its identity while nothing it shows changed.
  const opsRename = ops?.openRename;
  const onBranchAction = useCallback((action: BranchAction, name: string) => {
    if (action === 'checkout') void actions.doCheckout(name);
    else if (action === 'merge') void actions.mergeIntoCurrent(name);
    else if (action === 'delete') void actions.askDeleteBranch(name);
    else opsRename?.(name);
  }, [actions, opsRename]);
  const onCommitContextMenu = useCallback((oid: Oid, x: number, y: number) => setMenu({ oid, x, y }), []);
  const onMergePreviewInto = useCallback((target: string, source: string) => api.mergePreviewInto(path, target, source), [path]);
  const onMergeBranches = useCallback((source: string, target: string) => void actions.mergeInto(source, target), [actions]);
  const onRebaseBranchOnto = useCallback((branch: string, onto: string) => void actions.rebaseBranchOnto(branch, onto), [actions]);

  const ahead = status?.ahead ?? 0;
  const behind = status?.behind ?? 0;
  const count = criteriaCount(session.graphFilter);
  const summary = count > 0 ? filterSummary(session.graphFilter) : [];
  const menuOid = menu?.oid;
  const hostItems = menuOid && ops ? ops.commitMenuItems(menuOid, () => setMenu(null)) : null;

  return (
    <Box sx={{ flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column' }} data-testid="history">
      <Box sx={HEADER_SX}>
        <Box className="hv-row">
          <Box className="hv-main">
            <Box
              data-testid="history-branch"
              sx={{ display: 'inline-flex', alignItems: 'center', gap: 0.6, px: 1, height: 24, borderRadius: 12, fontFamily: MONO_STACK, fontSize: 12.5, fontWeight: 700, bgcolor: (t) => alpha(t.palette.primary.main, 0.12), color: 'primary.main', maxWidth: 280, minWidth: 0 }}
            >
              <BranchIcon sx={{ fontSize: 14 }} />
              <Box component="span" sx={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{current ?? translate('repo.detached')}</Box>
            </Box>
            {ahead > 0 && <Box sx={syncChip('success')} data-testid="sync-ahead">{translate('repo.ahead', { n: ahead })}</Box>}
            {behind > 0 && <Box sx={syncChip('warning')} data-testid="sync-behind">{translate('repo.behind', { n: behind })}</Box>}
            {/* the path gives way before the branch name */}
            <Typography className="hv-path" variant="caption" color="text.secondary" noWrap title={path} sx={{ flex: '1 100 60px', minWidth: 0 }}>{path}</Typography>
          </Box>
          <Box className="hv-find" sx={{ display: 'flex', alignItems: 'center', gap: 1, flex: '0 1 380px', minWidth: 0 }}>
            <Box sx={{ display: 'flex', alignItems: 'center', gap: 0.5, height: 28, px: 1, borderRadius: 1.5, border: 1, borderColor: 'divider', bgcolor: 'background.paper', flex: '1 1 300px', minWidth: 120, '&:focus-within': { borderColor: 'primary.main' } }}>
              <Box component="svg" viewBox="0 0 16 16" sx={{ width: 14, height: 14, color: 'text.secondary', flexShrink: 0 }} aria-hidden>
                <circle cx="7" cy="7" r="4.5" fill="none" stroke="currentColor" strokeWidth="1.6" />
                <line x1="10.5" y1="10.5" x2="14" y2="14" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round" />
              </Box>
              <InputBase
                inputRef={searchBox}
                value={query}
                onChange={(e) => setQuery(e.target.value)}
                placeholder={translate('search.placeholder')}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') {
                    e.preventDefault();
                    step(e.shiftKey ? -1 : 1);
                  } else if (e.key === 'Escape' && query) {
                    e.preventDefault();
                    e.stopPropagation();
                    setQuery('');
                  }
                }}
                inputProps={{ 'data-testid': 'history-search', 'aria-label': translate('search.placeholder') }}
                sx={{ flex: 1, fontSize: 13 }}
              />
              {deferred.trim() && (
                <Typography variant="caption" data-testid="search-count" sx={{ whiteSpace: 'nowrap', color: matchList?.length ? 'text.secondary' : 'error.main' }}>
                  {matchList?.length ? translate('search.count', { i: Math.min(matchAt, matchList.length - 1) + 1, n: matchList.length }) : translate('search.none')}
                </Typography>
              )}
              {query && (
                <>
                  <IconButton size="small" aria-label={translate('search.prev')} disabled={!matchList?.length} onClick={() => step(-1)} sx={{ p: 0.25 }}>
                    <ChevronDownIcon sx={{ fontSize: 15, transform: 'rotate(180deg)' }} />
                  </IconButton>
                  <IconButton size="small" aria-label={translate('search.next')} disabled={!matchList?.length} onClick={() => step(1)} sx={{ p: 0.25 }}>
                    <ChevronDownIcon sx={{ fontSize: 15 }} />
                  </IconButton>
                  <IconButton size="small" aria-label={translate('search.clear')} onClick={() => setQuery('')} sx={{ p: 0.25 }}>
                    <CloseIcon sx={{ fontSize: 13 }} />
                  </IconButton>
                </>
              )}
            </Box>
            <Button
              ref={filterButton}
              size="small"
              data-testid="filter-button"
              variant={count > 0 || filterAnchor ? 'outlined' : 'text'}
              color={count > 0 ? 'primary' : 'inherit'}
              onClick={(e) => setFilterAnchor(filterAnchor ? null : e.currentTarget)}
              sx={{ height: 28, minWidth: 0, px: 1.25, flexShrink: 0, whiteSpace: 'nowrap', color: count > 0 ? undefined : 'text.secondary' }}
              endIcon={count > 0 ? <Box component="span" data-testid="filter-count" sx={{ fontSize: 11, fontWeight: 700, minWidth: 16, height: 16, px: 0.4, borderRadius: 8, bgcolor: 'primary.main', color: 'primary.contrastText', display: 'inline-flex', alignItems: 'center', justifyContent: 'center' }}>{count}</Box> : undefined}
            >
              {translate('filter.filters')}
            </Button>
          </Box>
          <HistoryToolbar
            busy={busy}
            upstream={status?.upstream ?? null}
            ahead={ahead}
            behind={behind}
            hasRemote={session.remoteCount > 0}
            stashCount={session.stashCount}
            onFetch={() => void actions.doFetch()}
            onPull={() => void actions.doPull()}
            onPush={() => void actions.doPush()}
            onAddRemote={onAddRemote}
            onRebase={ops ? ops.rebase : undefined}
            onOpenStash={ops?.openStash}
          />
        </Box>
      </Box>
      <FilterPopover
        anchor={filterAnchor}
        onClose={() => setFilterAnchor(null)}
        filter={session.graphFilter}
        onFilterChange={setFilter}
        commits={graph.commits}
        shown={graph.commits.length}
        repoPath={path}
      />
      {summary.length > 0 && !filterAnchor && (
        <Banner testId="filter-summary">
          <Box
            role="button"
            tabIndex={0}
            aria-label={translate('filter.edit')}
            onClick={() => setFilterAnchor(filterButton.current)}
            onKeyDown={(e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); setFilterAnchor(filterButton.current); } }}
            sx={{ flex: 1, minWidth: 0, cursor: 'pointer', overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}
          >
            <b>{translate('filter.filtered')}</b> {summary.join('  ·  ')}
          </Box>
          <Typography variant="caption" color="text.secondary">{translate('filter.showing', { n: graph.commits.length })}</Typography>
          <Button size="small" onClick={() => setFilter({ author: '', grep: '', path: '', since: '', until: '' })} data-testid="filter-clear">{translate('filter.clear')}</Button>
        </Banner>
      )}
      {view.focus && (
        <Banner testId="focus-banner">
          <Box sx={{ flex: 1, minWidth: 0 }}>{translate('graph.focusOn', { name: focusName(graph.refs, view.focus) })}</Box>
          <Button size="small" onClick={session.clearFocus} data-testid="exit-focus">{translate('graph.exitFocus')}</Button>
        </Banner>
      )}
      {graph.omittedBranches.length > 0 && (
        <Banner testId="omitted-banner">
          <Box sx={{ width: 7, height: 7, borderRadius: '50%', bgcolor: 'warning.main', flexShrink: 0 }} />
          <Box component="span" title={graph.omittedBranches.join(', ')} sx={{ flex: 1, minWidth: 0 }}>
            {graph.omittedBranches.length === 1 ? translate('graph.branchesHidden.one') : translate('graph.branchesHidden.many', { n: graph.omittedBranches.length })}
          </Box>
          <Button size="small" disabled={session.loadingMore} onClick={session.loadMore}>{translate(session.loadingMore ? 'graph.loadingMore' : 'graph.loadMore')}</Button>
        </Banner>
      )}
      <CommitGraph
        layout={graph.layout}
        commits={graph.commits}
        refs={graph.refs}
        emptyMessage={pending ? null : GRAPH_EMPTY}
        selected={selected}
        onSelect={setSelected}
        onOpenCommit={onOpenCommit}
        onFocus={onFocus}
        collapsed={collapsed}
        onToggleFold={onToggleFold}
        onCommitContextMenu={onCommitContextMenu}
        matches={matchSet}
        activeMatch={active}
        highlight={deferred}
        hasMore={graph.commits.length >= session.graphLimit}
        loadingMore={session.loadingMore}
        onLoadMore={session.loadMore}
        onBranchAction={onBranchAction}
        currentBranch={current}
        defaultBranch={graph.defaultBranch || 'main'}
        forgeBranchStats={forgeBranchStats}
        onMergePreviewInto={onMergePreviewInto}
        onMergeBranches={onMergeBranches}
        onRebaseBranchOnto={onRebaseBranchOnto}
        columns={columns}
        onColumnsChange={setColumns}
        density={density}
        onDensityChange={onDensityChange}
      />
      {graph.strandedTips.length > 0 && (
        <Box sx={{ borderTop: 1, borderColor: 'divider', flexShrink: 0 }} data-testid="stranded">
          <Box role="button" tabIndex={0} onClick={() => setStrandedOpen((o) => !o)} onKeyDown={(e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); setStrandedOpen((o) => !o); } }}
            sx={{ display: 'flex', alignItems: 'center', gap: 1, px: 1.5, py: 0.6, cursor: 'pointer', fontSize: 12.5 }}>
            <ChevronDownIcon sx={{ fontSize: 14, transform: strandedOpen ? 'none' : 'rotate(-90deg)', transition: 'transform 120ms' }} />
            <b>{translate('graph.stranded.title')}</b>
            <Box component="span" sx={{ fontSize: 11, px: 0.75, borderRadius: 8, bgcolor: 'action.selected' }}>{graph.strandedTips.length}</Box>
            {strandedOpen && <Typography variant="caption" color="text.secondary">{translate('graph.stranded.hint')}</Typography>}
          </Box>
          {strandedOpen && (
            <Box sx={{ maxHeight: 220, overflowY: 'auto', pb: 0.5 }}>
              {graph.strandedTips.map((c) => (
                <Box key={c.oid} sx={{ display: 'flex', alignItems: 'center', gap: 1, px: 2, py: 0.4, fontSize: 12.5, '&:hover': { bgcolor: 'action.hover' } }}>
                  <Box component="svg" viewBox="0 0 16 12" sx={{ width: 16, height: 12, color: 'text.secondary', flexShrink: 0 }} aria-hidden>
                    <line x1="8" y1="0" x2="8" y2="6" stroke="currentColor" strokeDasharray="2 2" />
                    <circle cx="8" cy="8" r="3" fill="none" stroke="currentColor" strokeWidth="1.4" />
                  </Box>
                  {graph.refs
                    .filter((r) => r.target === c.oid && (r.kind === 'local_branch' || r.kind === 'remote_branch'))
                    .sort((a, b) => shortRefName(a.name).localeCompare(shortRefName(b.name)))
                    .map((r) => <RefChip key={r.name} repoRef={r} height={16} fontSize={10.5} />)}
                  <Box component="span" title={c.summary} sx={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{c.summary}</Box>
                  <Typography variant="caption" color="text.secondary">{c.author.name}</Typography>
                  <Typography variant="caption" sx={{ fontFamily: MONO_STACK, color: 'text.secondary' }}>{c.oid.slice(0, 7)}</Typography>
                </Box>
              ))}
            </Box>
          )}
        </Box>
      )}
      <Menu
        open={!!menu}
        onClose={() => setMenu(null)}
        anchorReference="anchorPosition"
        anchorPosition={menu ? { left: menu.x, top: menu.y } : undefined}
        slotProps={{ paper: { 'data-testid': 'commit-menu' } as object, list: { dense: true } }}
      >
        <MenuItem data-testid="menu-view" onClick={() => { setMenu(null); if (menuOid) { setSelected(menuOid); onOpenCommit?.(menuOid); } }}>{translate('commit.viewChanges')}</MenuItem>
        {hostItems?.reword}
        <MenuItem data-testid="menu-tag" disabled={busy} onClick={() => { setMenu(null); if (menuOid) onCreateTag(menuOid); }}>{translate('commit.tagHere')}</MenuItem>
        {hostItems?.cherryPick}
        {hostItems?.rebaseHere}
        <MenuItem data-testid="menu-focus" onClick={() => { setMenu(null); if (menuOid) onFocus(menuOid); }}>{translate('graph.focusThis')}</MenuItem>
      </Menu>
    </Box>
  );
});

// A narrow centre gives the search line a row of its own below the branch and the buttons, so none of
// them is pushed out of view.
const HEADER_SX = {
  borderBottom: 1, borderColor: 'divider', flexShrink: 0, containerType: 'inline-size',
  '& .hv-row': { display: 'flex', alignItems: 'center', columnGap: 1, rowGap: 0.75, px: 1.5, py: 0.75 },
  '& .hv-main': { display: 'flex', alignItems: 'center', gap: 1, flex: '1 1 auto', minWidth: 0 },
  '@container (max-width: 640px)': {
    '& .hv-row': { flexWrap: 'wrap' },
    '& .hv-main': { flexBasis: 0 },
    '& .hv-path': { display: 'none' },
    '& .hv-find': { order: 1, flex: '1 1 100%' },
  },
} as const;

const syncChip = (color: 'success' | 'warning') => ({
  display: 'inline-flex', alignItems: 'center', height: 22, px: 1, borderRadius: 11, fontSize: 12, fontWeight: 600, whiteSpace: 'nowrap', flexShrink: 0,
  border: 1, borderColor: `${color}.main`, color: `${color}.main`,
});

function Banner({ children, testId }: { children: React.ReactNode; testId: string }) {
  return (
    <Box data-testid={testId} sx={{ display: 'flex', alignItems: 'center', gap: 1, px: 1.5, py: 0.5, fontSize: 12.5, borderBottom: 1, borderColor: 'divider', bgcolor: (t) => alpha(t.palette.primary.main, 0.06) }}>
      {children}
    </Box>
  );
}
