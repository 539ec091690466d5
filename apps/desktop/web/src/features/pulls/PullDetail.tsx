// One pull request: header with status chips, reviewers and labels, then the overview or the changes tab.
import Alert from '@mui/material/Alert';
import Autocomplete from '@mui/material/Autocomplete';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import CircularProgress from '@mui/material/CircularProgress';
import MenuItem from '@mui/material/MenuItem';
import Paper from '@mui/material/Paper';
import Popover from '@mui/material/Popover';
import Select from '@mui/material/Select';
import Skeleton from '@mui/material/Skeleton';
import Tab from '@mui/material/Tab';
import Tabs from '@mui/material/Tabs';
import TextField from '@mui/material/TextField';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import * as api from '../../api/operations';
import type { ForgeCheck, ForgeLabel, ForgeMember, ForgeRepo, MergeMethod, PullRequest } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { MONO_STACK } from '../../theme/tokens';
import { useConfirm } from '../../ui/Confirm';
import { MarkdownBody } from '../../ui/Markdown';
import { useStableFns } from '../../ui/useStableFns';
import { VirtualListbox } from '../../ui/VirtualListbox';
import { AiReviewArea } from './AiReview';
import { Dot, LabelChip, PullStateChip } from './LabelChip';
import { ConversationPanel } from '../diff/Threads';
import { buildThreadIndex, buildThreads, type CommentActions } from '../diff/threads';
import { PullChanges } from './PullChanges';
import {
  approvals,
  branchOptions,
  canMerge,
  checkKind,
  checkSummary,
  isOpen,
  memberLabel,
  mergeBlockedText,
  unresolvedCount,
} from './rules';
import type { useAiReview } from './useAiReview';
import type { usePullDetail } from './usePulls';

type Detail = ReturnType<typeof usePullDetail>;

function MetaPopover({
  anchor,
  onClose,
  children,
  actions,
}: {
  anchor: HTMLElement | null;
  onClose: () => void;
  children: ReactNode;
  actions: ReactNode;
}) {
  return (
    <Popover open={!!anchor} anchorEl={anchor} onClose={onClose} anchorOrigin={{ vertical: 'bottom', horizontal: 'left' }}>
      <Box sx={{ width: 340, p: 1.5 }}>
        <Box sx={{ display: 'flex', gap: 0.75, flexWrap: 'wrap', mb: 1.5, maxHeight: 260, overflowY: 'auto' }}>{children}</Box>
        <Box sx={{ display: 'flex', justifyContent: 'flex-end', gap: 1 }}>{actions}</Box>
      </Box>
    </Popover>
  );
}

function PullMetaRow({
  repo,
  pr,
  onUpdated,
  onToast,
  fail,
}: {
  repo: ForgeRepo;
  pr: PullRequest;
  onUpdated: (pr: PullRequest) => void;
  onToast: (severity: 'success', text: string) => void;
  fail: (e: unknown) => void;
}) {
  const [busy, setBusy] = useState(false);
  const [members, setMembers] = useState<ForgeMember[] | null>(null);
  const [repoLabels, setRepoLabels] = useState<ForgeLabel[] | null>(null);
  const [reviewAnchor, setReviewAnchor] = useState<HTMLElement | null>(null);
  const [labelAnchor, setLabelAnchor] = useState<HTMLElement | null>(null);
  const [chosen, setChosen] = useState<string[]>([]);
  const open = isOpen(pr);

  const openReviewers = (el: HTMLElement) => {
    setChosen([]);
    setReviewAnchor(el);
    if (members === null) api.forgeListMembers(repo).then(setMembers).catch(() => setMembers([]));
  };
  const openLabels = (el: HTMLElement) => {
    setChosen(pr.labels.map((l) => l.name));
    setLabelAnchor(el);
    if (repoLabels === null) api.forgeListLabels(repo).then(setRepoLabels).catch(() => setRepoLabels([]));
  };
  const run = async (call: () => Promise<PullRequest>, toast: string) => {
    setBusy(true);
    try {
      onUpdated(await call());
      setReviewAnchor(null);
      setLabelAnchor(null);
      onToast('success', translate(toast));
    } catch (e) {
      fail(e);
    } finally {
      setBusy(false);
    }
  };
  const toggle = (x: string) => setChosen((c) => (c.includes(x) ? c.filter((y) => y !== x) : [...c, x]));
  const candidates = (members ?? []).filter((m) => m.login !== pr.author && !pr.requestedReviewers.includes(m.login));
  const labelOptions = [...(repoLabels ?? []), ...pr.labels.filter((l) => !(repoLabels ?? []).some((r) => r.name === l.name))];
  const current = new Set(pr.labels.map((l) => l.name));
  const unchanged = chosen.length === current.size && chosen.every((c) => current.has(c));

  return (
    <Box sx={{ display: 'flex', gap: 3, flexWrap: 'wrap', alignItems: 'center', mt: 1 }}>
      <Box sx={{ display: 'flex', gap: 0.75, alignItems: 'center', flexWrap: 'wrap' }}>
        <Typography sx={{ fontSize: 12, color: 'text.secondary', mr: 0.5 }}>{translate('pr.reviewers')}</Typography>
        {pr.requestedReviewers.length ? (
          pr.requestedReviewers.map((r) => <Chip key={r} size="small" variant="outlined" label={r} />)
        ) : (
          <Typography sx={{ fontSize: 12, color: 'text.disabled' }}>{translate('pr.meta.noReviewers')}</Typography>
        )}
        {open && (
          <Button size="small" onClick={(e) => openReviewers(e.currentTarget)}>
            {translate('pr.meta.requestReview')}
          </Button>
        )}
      </Box>
      <Box sx={{ display: 'flex', gap: 0.75, alignItems: 'center', flexWrap: 'wrap' }}>
        <Typography sx={{ fontSize: 12, color: 'text.secondary', mr: 0.5 }}>{translate('pr.labels')}</Typography>
        {pr.labels.length ? (
          pr.labels.map((l) => <LabelChip key={l.name} label={l} selected />)
        ) : (
          <Typography sx={{ fontSize: 12, color: 'text.disabled' }}>{translate('pr.meta.noLabels')}</Typography>
        )}
        {open && (
          <Button size="small" onClick={(e) => openLabels(e.currentTarget)}>
            {translate('pr.meta.editLabels')}
          </Button>
        )}
      </Box>
      <MetaPopover
        anchor={reviewAnchor}
        onClose={() => setReviewAnchor(null)}
        actions={
          <>
            <Button size="small" onClick={() => setReviewAnchor(null)}>
              {translate('common.cancel')}
            </Button>
            <Button
              size="small"
              variant="contained"
              disabled={busy || chosen.length === 0}
              onClick={() => void run(() => api.forgeRequestReviewers(repo, pr.number, chosen), 'pr.meta.reviewersRequested')}
            >
              {translate('pr.meta.request')}
            </Button>
          </>
        }
      >
        {members === null ? (
          <Typography sx={{ fontSize: 12 }}>{translate('diff.loading')}</Typography>
        ) : candidates.length === 0 ? (
          <Typography sx={{ fontSize: 12, color: 'text.secondary' }}>
            {translate(members.length === 0 ? 'pr.reviewersNone' : 'pr.meta.everyoneAsked')}
          </Typography>
        ) : (
          candidates.map((m) => (
            <Chip
              key={m.login}
              size="small"
              label={memberLabel(m)}
              color={chosen.includes(m.login) ? 'primary' : 'default'}
              variant={chosen.includes(m.login) ? 'filled' : 'outlined'}
              onClick={() => toggle(m.login)}
            />
          ))
        )}
      </MetaPopover>
      <MetaPopover
        anchor={labelAnchor}
        onClose={() => setLabelAnchor(null)}
        actions={
          <>
            <Button size="small" onClick={() => setLabelAnchor(null)}>
              {translate('common.cancel')}
            </Button>
            <Button
              size="small"
              variant="contained"
              disabled={busy || unchanged}
              onClick={() => void run(() => api.forgeSetPullLabels(repo, pr.number, chosen), 'pr.meta.labelsSaved')}
            >
              {translate('pr.meta.save')}
            </Button>
          </>
        }
      >
        {repoLabels === null ? (
          <Typography sx={{ fontSize: 12 }}>{translate('diff.loading')}</Typography>
        ) : labelOptions.length === 0 ? (
          <Typography sx={{ fontSize: 12, color: 'text.secondary' }}>{translate('pr.meta.noRepoLabels')}</Typography>
        ) : (
          labelOptions.map((l) => <LabelChip key={l.name} label={l} selected={chosen.includes(l.name)} onClick={() => toggle(l.name)} />)
        )}
      </MetaPopover>
    </Box>
  );
}

function ChecksPanel({ checks, busy, onRefresh }: { checks: ForgeCheck[]; busy: boolean; onRefresh: () => void }) {
  const s = checkSummary(checks);
  const [tone, text] =
    s.bad > 0
      ? (['bad', translate('pr.checks.failing', { n: s.bad })] as const)
      : s.run > 0
        ? (['run', translate('pr.checks.running', { n: s.run })] as const)
        : (['ok', translate('pr.checks.passing', { n: s.ok })] as const);
  return (
    <Paper variant="outlined" sx={{ p: 1.5 }} data-testid="pr-checks">
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, mb: 0.5 }}>
        <Dot tone={tone} />
        <Typography sx={{ fontWeight: 700, fontSize: 13 }}>
          {translate('pr.checks.title')} ·{' '}
          <Box component="span" sx={{ color: tone === 'bad' ? 'error.main' : tone === 'run' ? 'warning.main' : 'success.main' }}>
            {text}
          </Box>
        </Typography>
        <Box sx={{ flex: 1 }} />
        <Button size="small" disabled={busy} onClick={onRefresh} startIcon={busy ? <CircularProgress size={12} /> : undefined}>
          {translate('pr.checks.refresh')}
        </Button>
      </Box>
      {checks.map((c, i) => (
        <Box key={i} sx={{ display: 'flex', alignItems: 'center', gap: 1, py: 0.25, fontSize: 13 }}>
          <Dot tone={checkKind(c.status)} />
          <Typography component="span" sx={{ fontWeight: 700, fontSize: 13 }}>
            {c.name}
          </Typography>
          <Typography component="span" sx={{ fontSize: 12, color: 'text.secondary', flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
            {c.description ?? ''}
          </Typography>
          {c.url && (
            <Button size="small" onClick={() => void api.openExternal(c.url!).catch(() => undefined)}>
              {translate('pr.checks.details')}
            </Button>
          )}
        </Box>
      ))}
    </Paper>
  );
}

const RETARGET_OPTION_H = 36;

function RetargetEditor({ pr, branches, busy, onRetarget, onCancel }: { pr: PullRequest; branches: string[]; busy: boolean; onRetarget: (b: string) => void; onCancel: () => void }) {
  const [value, setValue] = useState(pr.baseBranch);
  const target = value.trim();
  // every local branch of a large clone: the list box renders only the rows in view
  const options = useMemo(() => branchOptions(branches, target), [branches, target]);
  return (
    <Box sx={{ display: 'inline-flex', gap: 1, alignItems: 'center' }}>
      <Autocomplete
        freeSolo
        size="small"
        options={options}
        inputValue={value}
        onInputChange={(_e, v) => setValue(v)}
        ListboxComponent={VirtualListbox}
        ListboxProps={{ optionH: RETARGET_OPTION_H } as object}
        renderOption={(props, name) => {
          const { key, ...rest } = props as typeof props & { key: string };
          return (
            <Box component="li" key={key} {...rest} sx={{ fontFamily: MONO_STACK, fontSize: 12.5, height: RETARGET_OPTION_H, minHeight: `${RETARGET_OPTION_H}px !important`, py: '0 !important' }}>
              <Box component="span" sx={{ minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{name}</Box>
            </Box>
          );
        }}
        sx={{ width: 260 }}
        renderInput={(params) => <TextField {...params} autoFocus placeholder={translate('pr.retarget.placeholder')} />}
      />
      <Button size="small" variant="contained" disabled={busy || !target || target === pr.baseBranch} onClick={() => onRetarget(target)}>
        {translate('pr.retarget.confirm')}
      </Button>
      <Button size="small" onClick={onCancel}>
        {translate('common.cancel')}
      </Button>
    </Box>
  );
}

export function PullDetail({
  repo,
  detail,
  review,
  branches,
  busy,
  fail,
  onToast,
  reloadList,
}: {
  repo: ForgeRepo;
  detail: Detail;
  review: ReturnType<typeof useAiReview>;
  branches: string[];
  busy: boolean;
  fail: (e: unknown) => void;
  onToast: (severity: 'success' | 'info' | 'warning' | 'error', text: string) => void;
  reloadList: () => void;
}) {
  const pr = detail.selected!;
  const confirm = useConfirm();
  const [retargeting, setRetargeting] = useState(false);
  const conv = detail.conversation;
  // One actions object per conversation: the diff's comment navigator keeps its place across renders.
  const act = useStableFns(detail.comments);
  const comments = useMemo<CommentActions>(
    () => ({
      index: buildThreadIndex(buildThreads(conv?.inlineComments ?? [])),
      canWrite: conv?.canWrite ?? false,
      ...act,
    }),
    [conv, act],
  );
  const unresolved = unresolvedCount(conv);
  const checks = detail.checks ?? [];
  const cs = checkSummary(checks);
  const blocked = mergeBlockedText(pr);
  const open = isOpen(pr);
  const stat = detail.stats ? detail.stats.reduce((a, s) => ({ added: a.added + s.added, deleted: a.deleted + s.deleted }), { added: 0, deleted: 0 }) : null;

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.shiftKey && !e.altKey && (e.code === 'BracketLeft' || e.code === 'BracketRight')) {
        e.preventDefault();
        detail.switchTab(detail.tab === 'overview' ? 'changes' : 'overview');
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  const statusChips: ReactNode[] = [];
  if (conv) {
    const n = approvals(conv);
    statusChips.push(
      <Chip key="appr" size="small" color={n > 0 ? 'success' : 'default'} variant="outlined" label={n === 1 ? translate('pr.status.approval') : translate('pr.status.approvals', { n })} />,
    );
  }
  if (cs.total > 0) {
    const [color, label] =
      cs.bad > 0
        ? (['error', translate('pr.status.checksFailing', { n: cs.bad })] as const)
        : cs.run > 0
          ? (['info', translate('pr.status.checksRunning', { n: cs.run })] as const)
          : (['success', translate('pr.status.checks', { ok: cs.ok, total: cs.total })] as const);
    statusChips.push(<Chip key="checks" size="small" color={color} variant="outlined" label={label} onClick={() => detail.switchTab('overview')} />);
  }
  if (unresolved > 0) {
    statusChips.push(
      <Chip
        key="unres"
        size="small"
        color="warning"
        variant="outlined"
        label={unresolved === 1 ? translate('pr.status.unresolvedOne') : translate('pr.status.unresolved', { n: unresolved })}
        onClick={() => detail.switchTab('overview')}
      />,
    );
  }
  if (pr.mergeability !== 'unknown') {
    const m = pr.mergeability;
    const [color, key] =
      m === 'clean'
        ? (['default', 'pr.status.mergeable'] as const)
        : m === 'conflicts'
          ? (['error', 'pr.status.conflicts'] as const)
          : m === 'behind'
            ? (['warning', 'pr.status.behind'] as const)
            : m === 'draft'
              ? (['warning', 'pr.status.draft'] as const)
              : (['warning', 'pr.status.blocked'] as const);
    statusChips.push(<Chip key="merge" size="small" color={color} variant="outlined" label={translate(key)} />);
  }

  const doMerge = async () => {
    const ok = await confirm({
      title: translate('pr.mergeConfirm.title', { n: pr.number }),
      message: translate('pr.mergeConfirm.message', {
        head: pr.headBranch,
        base: pr.baseBranch,
        method: translate(`pr.mergeMethod.${detail.mergeMethod}`),
      }),
      confirmLabel: translate('pr.mergeConfirm.confirm'),
    });
    if (ok) await detail.merge();
  };

  return (
    <Box data-testid="pr-detail">
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, flexWrap: 'wrap' }}>
        <Typography variant="h6" component="h2" sx={{ fontWeight: 700, minWidth: 0, overflowWrap: 'anywhere' }}>
          {pr.title}{' '}
          <Box component="span" sx={{ color: 'text.secondary', fontWeight: 400 }}>
            #{pr.number}
          </Box>
        </Typography>
        <PullStateChip pr={pr} />
      </Box>
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, mt: 0.5, flexWrap: 'wrap', fontSize: 13, color: 'text.secondary' }}>
        <span>{pr.author} ·</span>
        {retargeting ? (
          <RetargetEditor
            pr={pr}
            branches={branches}
            busy={busy}
            onCancel={() => setRetargeting(false)}
            onRetarget={(b) => void detail.retarget(b).then(() => setRetargeting(false))}
          />
        ) : (
          <>
            <Box component="span" sx={{ fontFamily: MONO_STACK, fontSize: 12, color: 'text.primary' }}>
              {pr.baseBranch} ← {pr.headBranch}
            </Box>
            {open && (
              <Tooltip title={translate('pr.retarget.hint')}>
                <Button size="small" sx={{ py: 0, minWidth: 0 }} onClick={() => setRetargeting(true)}>
                  {translate('pr.retarget.action')}
                </Button>
              </Tooltip>
            )}
          </>
        )}
      </Box>
      <PullMetaRow repo={repo} pr={pr} fail={fail} onToast={onToast} onUpdated={(p) => { detail.setSelected(p); reloadList(); }} />
      {statusChips.length > 0 && <Box sx={{ display: 'flex', gap: 0.75, flexWrap: 'wrap', mt: 1.25 }}>{statusChips}</Box>}
      <Tabs value={detail.tab} onChange={(_e, t) => detail.switchTab(t)} sx={{ mt: 1, borderBottom: 1, borderColor: 'divider', minHeight: 40 }}>
        <Tab
          value="overview"
          sx={{ minHeight: 40 }}
          label={
            <Box sx={{ display: 'flex', gap: 0.75, alignItems: 'center' }}>
              {translate('pr.tab.overview')}
              {unresolved > 0 && <Chip size="small" color="warning" label={unresolved} sx={{ height: 18 }} />}
            </Box>
          }
        />
        <Tab
          value="changes"
          data-testid="pr-tab-changes"
          sx={{ minHeight: 40 }}
          label={
            <Box sx={{ display: 'flex', gap: 0.75, alignItems: 'center' }}>
              {translate('pr.changes')}
              <Chip size="small" label={detail.stats ? detail.stats.length : '…'} sx={{ height: 18 }} />
              {stat && stat.added + stat.deleted > 0 && (
                <Box component="span" sx={{ fontFamily: MONO_STACK, fontSize: 11 }}>
                  <Box component="span" sx={{ color: 'success.main' }}>+{stat.added}</Box>{' '}
                  <Box component="span" sx={{ color: 'error.main' }}>−{stat.deleted}</Box>
                </Box>
              )}
            </Box>
          }
        />
      </Tabs>
      <Box sx={{ pt: 2 }}>
        {detail.tab === 'overview' ? (
          <Box sx={{ display: 'flex', flexDirection: 'column', gap: 2 }}>
            <Paper variant="outlined" sx={{ p: 2 }} data-testid="pr-description">
              <Box sx={{ display: 'flex', alignItems: 'center', mb: 1 }}>
                <Typography variant="overline" sx={{ color: 'text.secondary', flex: 1 }}>
                  {translate('pr.description')}
                </Typography>
                {detail.editingBody ? (
                  <>
                    <Button size="small" onClick={() => detail.setEditingBody(false)}>
                      {translate('common.cancel')}
                    </Button>
                    <Button size="small" variant="contained" disabled={busy} onClick={() => void detail.saveBody()}>
                      {translate('pr.saveDescription')}
                    </Button>
                  </>
                ) : (
                  <Button
                    size="small"
                    onClick={() => {
                      detail.setBodyDraft(pr.body);
                      detail.setEditingBody(true);
                    }}
                  >
                    {translate('pr.editDescription')}
                  </Button>
                )}
              </Box>
              {detail.taskNotice && (
                <Alert severity="warning" sx={{ mb: 1 }} onClose={() => detail.setTaskNotice(null)}>
                  {detail.taskNotice}
                </Alert>
              )}
              {detail.editingBody ? (
                <TextField
                  multiline
                  minRows={12}
                  fullWidth
                  value={detail.bodyDraft}
                  placeholder={translate('pr.descriptionPlaceholder')}
                  onChange={(e) => detail.setBodyDraft(e.target.value)}
                  InputProps={{ sx: { fontFamily: MONO_STACK, fontSize: 12.5 } }}
                />
              ) : (
                <MarkdownBody
                  text={pr.body}
                  empty={translate('pr.noDescription')}
                  onToggleTask={pr.state === 'open' ? (i) => void detail.toggleTask(i) : undefined}
                />
              )}
            </Paper>
            {detail.checks === null && detail.checksBusy ? (
              <Skeleton variant="rounded" height={64} />
            ) : (
              checks.length > 0 && <ChecksPanel checks={checks} busy={detail.checksBusy} onRefresh={() => void detail.refreshChecks()} />
            )}
            {open && (
              <Paper variant="outlined" sx={{ p: 2 }} data-testid="pr-review-card">
                <Typography variant="subtitle2" sx={{ mb: 1 }}>
                  {translate('pr.review')}
                </Typography>
                <TextField
                  multiline
                  minRows={2}
                  fullWidth
                  size="small"
                  placeholder={translate('pr.reviewComment')}
                  value={detail.reviewBody}
                  onChange={(e) => detail.setReviewBody(e.target.value)}
                />
                {blocked && (
                  <Alert severity="info" sx={{ mt: 1 }}>
                    {translate('pr.blocked.title')} — {blocked}
                  </Alert>
                )}
                <Box sx={{ display: 'flex', gap: 1, mt: 1.25, flexWrap: 'wrap', alignItems: 'center' }}>
                  <Button variant="contained" color="success" disabled={busy} onClick={() => void detail.review('approve')}>
                    {translate('pr.approve')}
                  </Button>
                  <Button variant="outlined" color="warning" disabled={busy || !detail.reviewBody.trim()} onClick={() => void detail.review('request_changes')}>
                    {translate('pr.requestChanges')}
                  </Button>
                  <Button variant="outlined" disabled={busy || !detail.reviewBody.trim()} onClick={() => void detail.review('comment')}>
                    {translate('pr.comment')}
                  </Button>
                  <Button disabled={busy} onClick={() => void detail.toggleDraft()}>
                    {translate(pr.draft ? 'pr.readyForReview' : 'pr.convertToDraft')}
                  </Button>
                  <Box sx={{ flex: 1 }} />
                  <Select size="small" value={detail.mergeMethod} onChange={(e) => detail.setMergeMethod(e.target.value as MergeMethod)} sx={{ width: 104 }}>
                    {(['merge', 'squash', 'rebase'] as const).map((m) => (
                      <MenuItem key={m} value={m}>
                        {translate(`pr.mergeMethod.${m}`)}
                      </MenuItem>
                    ))}
                  </Select>
                  <Tooltip title={blocked ?? ''}>
                    <span>
                      <Button variant="contained" disabled={busy || !canMerge(pr)} onClick={() => void doMerge()} data-testid="pr-merge">
                        {translate('pr.merge')}
                      </Button>
                    </span>
                  </Tooltip>
                </Box>
                <AiReviewArea review={review} onViewFile={detail.goToFile} />
              </Paper>
            )}
            <ConversationPanel conversation={conv} actions={{ ...comments, onOpenFile: (file) => detail.goToFile(file) }} />
          </Box>
        ) : (
          <PullChanges
            stats={detail.stats}
            fetchFiles={detail.fetchFiles}
            conversation={conv}
            comments={comments}
            jumpFile={detail.jumpFile}
            onJumpFile={detail.goToFile}
          />
        )}
      </Box>
    </Box>
  );
}
