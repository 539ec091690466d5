// Pull-request mode: the centre of the window shows the service's pull requests, one of them, or the form
// that creates one. Loaded as its own chunk when the mode first shows.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import CircularProgress from '@mui/material/CircularProgress';
import MenuItem from '@mui/material/MenuItem';
import Paper from '@mui/material/Paper';
import Select from '@mui/material/Select';
import Skeleton from '@mui/material/Skeleton';
import Table from '@mui/material/Table';
import TableBody from '@mui/material/TableBody';
import TableCell from '@mui/material/TableCell';
import TableHead from '@mui/material/TableHead';
import TableRow from '@mui/material/TableRow';
import TableSortLabel from '@mui/material/TableSortLabel';
import TextField from '@mui/material/TextField';
import ToggleButton from '@mui/material/ToggleButton';
import ToggleButtonGroup from '@mui/material/ToggleButtonGroup';
import Typography from '@mui/material/Typography';
import { useCallback, useEffect, useRef } from 'react';
import * as api from '../../api/operations';
import type { ForgeRepo } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { MONO_STACK } from '../../theme/tokens';
import { ErrorBanner } from '../../ui/ErrorBanner';
import { CreatePullForm } from './CreatePullForm';
import { PullStateChip } from './LabelChip';
import { PullDetail } from './PullDetail';
import { pageRange } from './rules';
import { useAiReview } from './useAiReview';
import { usePullCreate } from './usePullCreate';
import { useModeStatus, usePullDetail, usePullList, type StateFilter } from './usePulls';

export interface PullRequestsProps {
  path: string;
  repo: ForgeRepo;
  currentBranch: string | null;
  defaultBase: string;
  branches: string[];
  createHead: { branch: string; nonce: number } | null;
  openNumber: { number: number; nonce: number } | null;
  onPullsChanged: () => void;
  onToast: (severity: 'success' | 'info' | 'warning' | 'error', text: string) => void;
  onClose: () => void;
  /** The window's "reconnect" error action: once the token check has answered, the token panel shows. */
  reconnect?: boolean;
  onReconnected?: () => void;
}

function ConnectPanel({ list, busy, host }: { list: ReturnType<typeof usePullList>; busy: boolean; host: string }) {
  return (
    <Paper variant="outlined" sx={{ p: 3, maxWidth: 460, mx: 'auto', mt: 6, display: 'flex', flexDirection: 'column', gap: 1.5 }} data-testid="pr-connect">
      <Typography variant="h6">{translate('pr.connectTitle', { host })}</Typography>
      <Typography sx={{ fontSize: 13, color: 'text.secondary' }}>{translate('pr.connectHint')}</Typography>
      <TextField
        type="password"
        size="small"
        label={translate('pr.token')}
        value={list.token}
        onChange={(e) => list.setToken(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') void list.connect();
        }}
        autoComplete="off"
      />
      <Button variant="contained" disabled={busy || !list.token.trim()} onClick={() => void list.connect()}>
        {translate('pr.connect')}
      </Button>
    </Paper>
  );
}

function PullListPane({ list, busy, onOpen }: { list: ReturnType<typeof usePullList>; busy: boolean; onOpen: (n: number) => void }) {
  const { from, to } = pageRange(list.page, list.perPage, list.pulls.length);
  const sortHeader = (label: string, column: 'created' | 'updated') =>
    list.support.sort ? (
      <TableSortLabel active={list.order.sort === column} direction={list.order.sort === column ? list.order.direction : 'desc'} onClick={() => list.sortBy(column)}>
        {label}
      </TableSortLabel>
    ) : (
      label
    );
  return (
    <Box data-testid="pr-list">
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1.5, mb: 1.5, flexWrap: 'wrap' }}>
        <ToggleButtonGroup size="small" exclusive value={list.stateFilter} onChange={(_e, v: StateFilter | null) => v && list.setStateFilter(v)}>
          {(['open', 'closed', 'all'] as const).map((s) => (
            <ToggleButton key={s} value={s} sx={{ px: 1.5, py: 0.25 }}>
              {translate(`pr.filter.${s}`)}
            </ToggleButton>
          ))}
        </ToggleButtonGroup>
        {list.support.search && (
          <TextField
            size="small"
            placeholder={translate('pr.filter.search')}
            value={list.searchInput}
            onChange={(e) => list.setSearchInput(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') list.applySearch();
            }}
            onBlur={list.applySearch}
            sx={{ width: 240 }}
          />
        )}
        {busy && <CircularProgress size={16} />}
        <Box sx={{ flex: 1 }} />
        <Typography sx={{ fontSize: 12, color: 'text.secondary' }}>
          {list.total !== null ? translate('pr.pageOfTotal', { from, to, total: list.total }) : translate('pr.pageRange', { from, to })}
        </Typography>
      </Box>
      <Paper variant="outlined" sx={{ overflow: 'hidden' }}>
        <Table size="small" sx={{ tableLayout: 'fixed' }}>
          <TableHead>
            <TableRow>
              <TableCell sx={{ width: 80 }}>{translate('pr.col.number')}</TableCell>
              <TableCell>{sortHeader(translate('pr.col.title'), 'created')}</TableCell>
              <TableCell sx={{ width: 140 }}>{translate('pr.col.author')}</TableCell>
              <TableCell sx={{ width: 260 }}>{translate('pr.col.branches')}</TableCell>
              <TableCell sx={{ width: 100 }}>{sortHeader(translate('pr.col.state'), 'updated')}</TableCell>
            </TableRow>
          </TableHead>
          <TableBody>
            {list.pulls.length === 0 && busy ? (
              Array.from({ length: 6 }, (_, i) => (
                <TableRow key={i}>
                  <TableCell colSpan={5}>
                    <Skeleton height={20} />
                  </TableCell>
                </TableRow>
              ))
            ) : list.pulls.length === 0 ? (
              <TableRow>
                <TableCell colSpan={5} sx={{ color: 'text.secondary', py: 3, textAlign: 'center' }}>
                  {list.search ? translate('pr.noneMatch', { q: list.search }) : translate('pr.noneState')}
                </TableCell>
              </TableRow>
            ) : (
              list.pulls.map((p) => (
                <TableRow
                  key={p.number}
                  hover
                  tabIndex={0}
                  onClick={() => onOpen(p.number)}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter' || e.key === ' ') {
                      e.preventDefault();
                      onOpen(p.number);
                    }
                  }}
                  sx={{ cursor: 'pointer' }}
                  data-testid="pr-row"
                >
                  <TableCell sx={{ fontFamily: MONO_STACK, fontSize: 12 }}>#{p.number}</TableCell>
                  <TableCell title={p.title} sx={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', fontWeight: 600 }}>
                    {p.title}
                  </TableCell>
                  <TableCell sx={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{p.author}</TableCell>
                  <TableCell sx={{ fontFamily: MONO_STACK, fontSize: 12, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
                    {p.baseBranch} ← {p.headBranch}
                  </TableCell>
                  <TableCell>
                    <PullStateChip pr={p} />
                  </TableCell>
                </TableRow>
              ))
            )}
          </TableBody>
        </Table>
      </Paper>
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, mt: 1.5, justifyContent: 'flex-end' }}>
        <Select size="small" value={list.perPage} onChange={(e) => list.setPerPage(Number(e.target.value))}>
          {[25, 50, 100].map((n) => (
            <MenuItem key={n} value={n}>
              {n}
            </MenuItem>
          ))}
        </Select>
        <Button size="small" disabled={busy || list.page <= 1} onClick={() => list.setPage(list.page - 1)}>
          {translate('pr.prev')}
        </Button>
        <Typography sx={{ fontSize: 12 }}>{translate('pr.page', { n: list.page })}</Typography>
        <Button size="small" disabled={busy || !list.hasMore} onClick={() => list.setPage(list.page + 1)}>
          {translate('pr.next')}
        </Button>
      </Box>
    </Box>
  );
}

export function PullRequests(props: PullRequestsProps) {
  const { path, repo, currentBranch, defaultBase, branches, createHead, openNumber, onPullsChanged, onToast, onClose } = props;
  const status = useModeStatus();
  const list = usePullList(repo, status);
  const resetReview = useRef<() => void>(() => undefined);
  const onOpened = useCallback(() => resetReview.current(), []);
  const detail = usePullDetail(path, repo, status, list.reload, onPullsChanged, onToast, onOpened);
  const review = useAiReview(path, repo, detail.selected, detail.reloadConversation, status);
  resetReview.current = review.reset;
  const form = usePullCreate({
    path,
    repo,
    connected: list.connected,
    currentBranch,
    defaultBase,
    branches,
    status,
    loadList: list.reload,
    onPullsChanged,
    openPr: detail.openPr,
  });

  const seenCreate = useRef<number | null>(null);
  useEffect(() => {
    if (!createHead || createHead.nonce === seenCreate.current) return;
    seenCreate.current = createHead.nonce;
    detail.close();
    form.openCreate(createHead.branch);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [createHead]);

  const seenOpen = useRef<number | null>(null);
  useEffect(() => {
    if (!openNumber || openNumber.nonce === seenOpen.current) return;
    seenOpen.current = openNumber.nonce;
    form.setCreating(false);
    const n = openNumber.number;
    const have = list.pulls.find((p) => p.number === n);
    if (have) detail.openPr(have);
    else
      api
        .forgeGetPull(repo, n)
        .then(detail.openPr)
        .catch(status.fail);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [openNumber, list.pulls]);

  useEffect(() => {
    if (!props.reconnect || list.connected === null) return;
    status.setError(null);
    list.setConnected(false);
    props.onReconnected?.();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.reconnect, list.connected]);

  const openFromList = (n: number) => {
    const pr = list.pulls.find((p) => p.number === n);
    if (pr) detail.openPr(pr);
  };

  const host = repo.baseUrl.replace(/^https:\/\//, '');
  return (
    <Box sx={{ flex: 1, minWidth: 0, minHeight: 0, overflowY: 'auto' }} data-testid="pull-requests">
      <Box sx={{ maxWidth: 1180, mx: 'auto', px: 3, py: 2 }}>
        <Box sx={{ display: 'flex', alignItems: 'center', gap: 1.5, mb: 2 }}>
          <Typography variant="h5" component="h1" sx={{ fontWeight: 800 }}>
            {translate('pr.title')}
          </Typography>
          <Typography sx={{ color: 'text.secondary', fontFamily: MONO_STACK, fontSize: 12 }}>
            {repo.owner}/{repo.name}
          </Typography>
          <Box sx={{ flex: 1 }} />
          {list.connected && !detail.selected && !form.creating && (
            <Button variant="contained" size="small" onClick={() => form.openCreate(currentBranch ?? '')} data-testid="pr-new">
              {translate('pr.newPull')}
            </Button>
          )}
          <Button size="small" variant="outlined" onClick={() => (detail.selected ? detail.close() : onClose())} data-testid="pr-back">
            {translate(detail.selected ? 'pr.backToList' : 'pr.close')}
          </Button>
        </Box>
        <ErrorBanner
          error={status.error}
          onClose={() => status.setError(null)}
          onAction={(a) => {
            if (a !== 'reconnect') return false;
            status.setError(null);
            list.setConnected(false);
            return true;
          }}
          sx={{ mb: 2 }}
        />
        {list.connected === null ? (
          <Box sx={{ display: 'flex', justifyContent: 'center', py: 6 }}>
            <CircularProgress size={22} />
          </Box>
        ) : list.connected === false ? (
          <ConnectPanel list={list} busy={status.busy} host={host} />
        ) : detail.selected ? (
          <PullDetail
            repo={repo}
            detail={detail}
            review={review}
            branches={branches}
            busy={status.busy}
            fail={status.fail}
            onToast={onToast}
            reloadList={list.reload}
          />
        ) : (
          <>
            {form.creating && <CreatePullForm form={form} busy={status.busy} currentBranch={currentBranch} />}
            <PullListPane list={list} busy={status.busy} onOpen={openFromList} />
          </>
        )}
      </Box>
    </Box>
  );
}

export default PullRequests;
