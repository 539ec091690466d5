// One commit over the history: toolbar, author and message, its files as a change summary and a
// multi-file diff loaded as needed, and its comments on the hosting service when there is one.
import Avatar from '@mui/material/Avatar';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import CircularProgress from '@mui/material/CircularProgress';
import Divider from '@mui/material/Divider';
import IconButton from '@mui/material/IconButton';
import TextField from '@mui/material/TextField';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { memo, useCallback, useEffect, useState, type ReactNode } from 'react';
import * as api from '../../api/operations';
import type { Commit, FileDiff, FileStat, ForgeCommitComment, ForgeRepo, Oid } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { formatRelativeTime } from '../../i18n/time';
import { MONO_STACK } from '../../theme/tokens';
import { ArrowDownIcon, ArrowUpIcon, CheckIcon, CloseIcon, CopyIcon, PencilIcon, TagIcon } from '../../ui/icons';
import { useOps } from '../../ui/opsEntries';
import { useStableFns } from '../../ui/useStableFns';
import { DiffStatCard } from '../diff/DiffStatCard';
import { MultiFileDiff } from '../diff/MultiFileDiff';
import { useDeferredDiffs } from '../diff/useDeferredDiffs';
import { authorInitials, childOf, committerDiffers, formatCommitTime, messageBody } from './rules';

export interface CommitDetail {
  commit: Commit;
  stats: FileStat[] | null;
  base: string | null;
  comments: ForgeCommitComment[];
}

export interface CommitDetailPanelProps {
  detail: CommitDetail;
  commits: readonly Commit[];
  headOid: Oid | null;
  repoPath: string | null;
  forgeRepo: ForgeRepo | null;
  fetchFiles: (paths: string[]) => Promise<FileDiff[]>;
  onOpenCommit: (oid: Oid) => void;
  onCreateTag: (oid: Oid) => void;
  /** absent until a reword dialog is hosted: the button is left out */
  onReword?: (oid: Oid) => void;
  onToast: (severity: 'success' | 'error', text: string) => void;
  onClose: () => void;
}

function ToolIcon({ title, onClick, disabled, children, testId }: { title: string; onClick: () => void; disabled?: boolean; children: ReactNode; testId?: string }) {
  return (
    <Tooltip title={title}>
      <span>
        <IconButton size="small" aria-label={title} onClick={onClick} disabled={disabled} data-testid={testId}>{children}</IconButton>
      </span>
    </Tooltip>
  );
}

const copyText = (text: string) => navigator.clipboard?.writeText(text) ?? Promise.reject(new Error('no clipboard'));

export function CommitDetailPanel({ detail, commits, headOid, repoPath, forgeRepo, fetchFiles, onOpenCommit, onCreateTag, onReword: rewordProp, onToast, onClose }: CommitDetailPanelProps) {
  // without a handler of its own, the reword dialog of the operation host
  const ops = useOps();
  const onReword = rewordProp ?? ops?.openReword;
  const c = detail.commit;
  const [message, setMessage] = useState<{ oid: Oid; text: string } | null>(null);
  const [copied, setCopied] = useState(false);
  const [posted, setPosted] = useState<ForgeCommitComment[]>([]);

  // The graph lists summaries only: ask for the message once per commit.
  useEffect(() => {
    if (c.message !== undefined || !repoPath) return;
    let live = true;
    api.commitMessage(repoPath, c.oid).then(
      (text) => live && setMessage({ oid: c.oid, text }),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [c.oid, c.message, repoPath]);
  useEffect(() => setPosted([]), [c.oid]);

  const fullMessage = c.message ?? (message?.oid === c.oid ? message.text : c.summary);
  const child = childOf(commits, c.oid);
  const isHead = c.oid === headOid;
  const comments = [...detail.comments, ...posted.filter((p) => !detail.comments.some((d) => d.id === p.id))];

  const copySha = () =>
    void copyText(c.oid).then(
      () => {
        setCopied(true);
        setTimeout(() => setCopied(false), 1500);
        onToast('success', translate('commit.copied'));
      },
      () => undefined,
    );
  // the head keeps its handlers while the statistics and the diffs arrive, so it is not drawn again
  const handlers = useStableFns({ onOpenCommit, onCreateTag, onReword: (oid: Oid) => onReword?.(oid), copySha, onClose });

  const onPosted = useCallback((made: ForgeCommitComment) => setPosted((p) => [...p, made]), []);

  return (
    <Box data-testid="commit-detail" sx={{ position: 'absolute', inset: 0, zIndex: 5, display: 'flex', flexDirection: 'column', bgcolor: 'background.default' }}>
      <CommitToolbar c={c} child={child} isHead={isHead} canReword={!!onReword} handlers={handlers} />
      <Box sx={{ flex: 1, minHeight: 0, overflowY: 'auto', px: 2.5, py: 2 }}>
        <CommitHead c={c} fullMessage={fullMessage} copied={copied} handlers={handlers} />
        <CommitFiles stats={detail.stats} fetchFiles={fetchFiles} />
        {(comments.length > 0 || forgeRepo) && (
          <>
            <Divider sx={{ my: 2, fontSize: 12, color: 'text.secondary' }}>{translate('commit.comments')}</Divider>
            {comments.map((m) => (
              <Box key={m.id} sx={{ mb: 1.5 }}>
                <Typography sx={{ fontSize: 13 }}>
                  <b>{m.author}</b>{' '}
                  <Box component="span" sx={{ color: 'text.secondary', fontSize: 12 }}>{formatRelativeTime(Date.parse(m.createdAt) / 1000)}</Box>
                </Typography>
                <Typography sx={{ fontSize: 13, whiteSpace: 'pre-wrap', overflowWrap: 'anywhere' }}>{m.body}</Typography>
              </Box>
            ))}
            {forgeRepo && <CommentBox forgeRepo={forgeRepo} oid={c.oid} onPosted={onPosted} />}
          </>
        )}
      </Box>
    </Box>
  );
}

interface HeadHandlers {
  onOpenCommit: (oid: Oid) => void;
  onCreateTag: (oid: Oid) => void;
  onReword: (oid: Oid) => void;
  copySha: () => void;
  onClose: () => void;
}

const CommitToolbar = memo(function CommitToolbar({ c, child, isHead, canReword, handlers: h }: { c: Commit; child: Oid | null | undefined; isHead: boolean; canReword: boolean; handlers: HeadHandlers }) {
  return (
    <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, px: 1.5, py: 0.75, borderBottom: 1, borderColor: 'divider' }}>
      <Box component="span" sx={{ fontFamily: MONO_STACK, fontSize: 12, px: 0.75, py: 0.1, borderRadius: 1, bgcolor: 'action.selected' }}>{c.oid.slice(0, 7)}</Box>
      <Typography noWrap sx={{ flex: 1, minWidth: 0, fontWeight: 600, fontSize: 13.5 }}>{c.summary}</Typography>
      <ToolIcon title={translate('commit.parent')} disabled={c.parents.length === 0} onClick={() => h.onOpenCommit(c.parents[0])} testId="commit-parent"><ArrowDownIcon /></ToolIcon>
      <ToolIcon title={translate('commit.child')} disabled={!child} onClick={() => child && h.onOpenCommit(child)} testId="commit-child"><ArrowUpIcon /></ToolIcon>
      <ToolIcon title={translate('tag.create')} onClick={() => h.onCreateTag(c.oid)}><TagIcon /></ToolIcon>
      {canReword && <ToolIcon title={translate(isHead ? 'reword.title' : 'commit.rewordHeadOnly')} disabled={!isHead} onClick={() => h.onReword(c.oid)}><PencilIcon /></ToolIcon>}
      <ToolIcon title={translate('commit.copySha')} onClick={h.copySha}><CopyIcon /></ToolIcon>
      <ToolIcon title={translate('diff.close')} onClick={h.onClose} testId="commit-close"><CloseIcon /></ToolIcon>
    </Box>
  );
});

const CommitHead = memo(function CommitHead({ c, fullMessage, copied, handlers: h }: { c: Commit; fullMessage: string; copied: boolean; handlers: HeadHandlers }) {
  const body = messageBody(fullMessage);
  return (
    <>
      <Box sx={{ display: 'flex', gap: 1.5, alignItems: 'flex-start' }}>
        <Avatar sx={{ bgcolor: 'primary.main', width: 36, height: 36, fontSize: 14, fontWeight: 700 }}>{authorInitials(c.author.name)}</Avatar>
        <Box sx={{ minWidth: 0, flex: 1 }}>
          <Typography variant="h6" sx={{ fontSize: 17, fontWeight: 700, lineHeight: 1.3, overflowWrap: 'anywhere' }} data-testid="commit-title">{c.summary}</Typography>
          <Typography variant="body2" color="text.secondary">
            {c.author.name} &lt;{c.author.email}&gt;
          </Typography>
        </Box>
      </Box>
      {body && (
        <Typography component="pre" data-testid="commit-body" sx={{ whiteSpace: 'pre-wrap', fontFamily: 'inherit', fontSize: 13.5, mt: 1.5, mb: 0, overflowWrap: 'anywhere' }}>
          {body}
        </Typography>
      )}
      <Box sx={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 1, mt: 1.5, fontSize: 12.5, color: 'text.secondary' }}>
        <Box component="span" sx={{ fontFamily: MONO_STACK, px: 0.75, borderRadius: 1, bgcolor: 'action.selected', color: 'text.primary' }}>{c.oid.slice(0, 10)}</Box>
        <Tooltip title={translate(copied ? 'commit.copied' : 'commit.copySha')}>
          <IconButton size="small" aria-label={translate('commit.copySha')} onClick={h.copySha} sx={{ p: 0.25 }}>{copied ? <CheckIcon sx={{ color: 'success.main' }} /> : <CopyIcon />}</IconButton>
        </Tooltip>
        <span>
          {translate('commit.authored')} {formatCommitTime(c.author.time, c.author.offsetMinutes)} · {formatRelativeTime(c.author.time)}
        </span>
        {committerDiffers(c) && c.committer && (
          <span>
            {translate('commit.committedBy', { name: `${c.committer.name} <${c.committer.email}>` })} · {formatCommitTime(c.committer.time, c.committer.offsetMinutes)}
          </span>
        )}
        {c.parents.length > 0 && (
          <span>
            {translate('commit.parents')}:{' '}
            {c.parents.map((p) => (
              <Box key={p} component="span" role="link" tabIndex={0} onClick={() => h.onOpenCommit(p)} sx={{ fontFamily: MONO_STACK, cursor: 'pointer', color: 'primary.main', mr: 0.75 }}>
                {p.slice(0, 8)}
              </Box>
            ))}
          </span>
        )}
      </Box>
    </>
  );
});

/** The change summary and the multi-file diff: drawn again for the statistics and the arriving diffs. */
const CommitFiles = memo(function CommitFiles({ stats, fetchFiles }: { stats: FileStat[] | null; fetchFiles: (paths: string[]) => Promise<FileDiff[]> }) {
  const loader = useDeferredDiffs(stats, fetchFiles);
  const { request } = loader;
  const needFile = useCallback((path: string) => request([path]), [request]);
  return (
    <>
      <Divider sx={{ my: 2, fontSize: 12, color: 'text.secondary' }}>{translate('pr.changes')}</Divider>
      {stats === null ? (
        <Typography color="text.secondary" sx={{ fontSize: 13 }}>{translate('pr.loadingDiff')}</Typography>
      ) : stats.length === 0 ? (
        <Typography color="text.secondary" sx={{ fontSize: 13 }}>{translate('diff.noChanges')}</Typography>
      ) : (
        <Box sx={{ display: 'flex', flexDirection: 'column', gap: 1.5 }}>
          <DiffStatCard stats={stats} />
          <MultiFileDiff files={loader.files} deferred={loader.deferred} onNeedFile={needFile} />
        </Box>
      )}
    </>
  );
});

/**
 * The comment box, drawn again only when its own inputs change: the multi-line field measures itself
 * (a forced layout) every time it is drawn, and the panel is drawn again as each batch of diffs arrives.
 */
const CommentBox = memo(function CommentBox({ forgeRepo, oid, onPosted }: { forgeRepo: ForgeRepo; oid: Oid; onPosted: (made: ForgeCommitComment) => void }) {
  const [draft, setDraft] = useState('');
  const [posting, setPosting] = useState(false);
  const [postError, setPostError] = useState<string | null>(null);

  const submit = async () => {
    const text = draft.trim();
    if (!text || posting) return;
    setPosting(true);
    setPostError(null);
    try {
      onPosted(await api.forgeAddCommitComment(forgeRepo, oid, text));
      setDraft('');
    } catch (e) {
      setPostError(e instanceof Error ? e.message : String(e));
    } finally {
      setPosting(false);
    }
  };

  return (
    <Box sx={{ display: 'flex', flexDirection: 'column', gap: 1 }}>
      <TextField
        multiline
        minRows={2}
        size="small"
        placeholder={translate('commit.commentPlaceholder')}
        value={draft}
        onChange={(e) => setDraft(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && (e.metaKey || e.ctrlKey)) {
            e.preventDefault();
            void submit();
          }
        }}
        error={postError !== null}
        helperText={postError ?? undefined}
      />
      <Box>
        <Button variant="contained" size="small" disabled={posting || draft.trim() === ''} onClick={() => void submit()} startIcon={posting ? <CircularProgress size={14} color="inherit" /> : undefined}>
          {translate('commit.commentSubmit')}
        </Button>
      </Box>
    </Box>
  );
});
