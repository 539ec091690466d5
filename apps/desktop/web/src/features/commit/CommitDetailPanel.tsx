// One commit over the history: toolbar, author and message, its files as a change summary and a
// multi-file diff loaded as needed, and its comments on the hosting service when there is one.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import CircularProgress from '@mui/material/CircularProgress';
import TextField from '@mui/material/TextField';
import { useTheme } from '@mui/material/styles';
import { memo, useCallback, useEffect, useLayoutEffect, useState, type ReactNode } from 'react';
import * as api from '../../api/operations';
import type { Commit, FileDiff, FileStat, ForgeCommitComment, ForgeRepo, Oid } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { formatRelativeTime } from '../../i18n/time';
import { ArrowDownIcon, ArrowUpIcon, CheckIcon, CloseIcon, CopyIcon, PencilIcon, TagIcon } from '../../ui/icons';
import { useOps } from '../../ui/opsEntries';
import { Tip } from '../../ui/Tip';
import { useStableFns } from '../../ui/useStableFns';
import { readyRowFonts } from '../diff/DiffParts';
import { DiffStatCard, statListHeight } from '../diff/DiffStatCard';
import { MultiFileDiff } from '../diff/MultiFileDiff';
import { useDeferredDiffs } from '../diff/useDeferredDiffs';
import { authorInitials, childOf, committerDiffers, formatCommitTime, messageBody } from './rules';
import { commitSheetVars } from './commitSheet';
import './commitDetail.css';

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

/** A small icon button named by its tooltip; a disabled one sits in a wrapper that still takes the pointer. */
function ToolIcon({ title, onClick, disabled, children, testId }: { title: string; onClick: () => void; disabled?: boolean; children: ReactNode; testId?: string }) {
  return (
    <Tip title={title}>
      <span className="cd-tip">
        <button type="button" className="cd-icon" aria-label={title} onClick={onClick} disabled={disabled} data-testid={testId}>{children}</button>
      </span>
    </Tip>
  );
}

const copyText = (text: string) => navigator.clipboard?.writeText(text) ?? Promise.reject(new Error('no clipboard'));

export function CommitDetailPanel({ detail, commits, headOid, repoPath, forgeRepo, fetchFiles, onOpenCommit, onCreateTag, onReword: rewordProp, onToast, onClose }: CommitDetailPanelProps) {
  // without a handler of its own, the reword dialog of the operation host
  const ops = useOps();
  const theme = useTheme();
  // with the frame, before the paint: the statistics may arrive in the next task
  useLayoutEffect(() => readyRowFonts(theme), [theme]);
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
    <div data-testid="commit-detail" className="cd-panel" style={commitSheetVars(theme)}>
      <CommitToolbar c={c} child={child} isHead={isHead} canReword={!!onReword} handlers={handlers} />
      <div className="cd-scroll">
        <CommitHead c={c} fullMessage={fullMessage} copied={copied} handlers={handlers} />
        <CommitFiles stats={detail.stats} fetchFiles={fetchFiles} />
        {(comments.length > 0 || forgeRepo) && (
          <>
            <Rule>{translate('commit.comments')}</Rule>
            {comments.map((m) => (
              <div key={m.id} className="cd-comment">
                <p>
                  <b>{m.author}</b> <span className="cd-when">{formatRelativeTime(Date.parse(m.createdAt) / 1000)}</span>
                </p>
                <p className="cd-text">{m.body}</p>
              </div>
            ))}
            {forgeRepo && <CommentBox forgeRepo={forgeRepo} oid={c.oid} onPosted={onPosted} />}
          </>
        )}
      </div>
    </div>
  );
}

/** A rule with a title in its middle. */
function Rule({ children }: { children: ReactNode }) {
  return (
    <div role="separator" className="cd-divider">
      <span>{children}</span>
    </div>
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
    <div className="cd-toolbar">
      <span className="cd-chip">{c.oid.slice(0, 7)}</span>
      <p className="cd-summary">{c.summary}</p>
      <ToolIcon title={translate('commit.parent')} disabled={c.parents.length === 0} onClick={() => h.onOpenCommit(c.parents[0])} testId="commit-parent"><ArrowDownIcon /></ToolIcon>
      <ToolIcon title={translate('commit.child')} disabled={!child} onClick={() => child && h.onOpenCommit(child)} testId="commit-child"><ArrowUpIcon /></ToolIcon>
      <ToolIcon title={translate('tag.create')} onClick={() => h.onCreateTag(c.oid)}><TagIcon /></ToolIcon>
      {canReword && <ToolIcon title={translate(isHead ? 'reword.title' : 'commit.rewordHeadOnly')} disabled={!isHead} onClick={() => h.onReword(c.oid)}><PencilIcon /></ToolIcon>}
      <ToolIcon title={translate('commit.copySha')} onClick={h.copySha}><CopyIcon /></ToolIcon>
      <ToolIcon title={translate('diff.close')} onClick={h.onClose} testId="commit-close"><CloseIcon /></ToolIcon>
    </div>
  );
});

const CommitHead = memo(function CommitHead({ c, fullMessage, copied, handlers: h }: { c: Commit; fullMessage: string; copied: boolean; handlers: HeadHandlers }) {
  const body = messageBody(fullMessage);
  return (
    <>
      <div className="cd-head">
        <div className="cd-avatar">{authorInitials(c.author.name)}</div>
        <div className="cd-who">
          <h6 className="cd-title" data-testid="commit-title">{c.summary}</h6>
          <p className="cd-author">
            {c.author.name} &lt;{c.author.email}&gt;
          </p>
        </div>
      </div>
      {body && (
        <pre data-testid="commit-body" className="cd-body">
          {body}
        </pre>
      )}
      <div className="cd-meta">
        <span className="cd-oid">{c.oid.slice(0, 10)}</span>
        <Tip title={translate(copied ? 'commit.copied' : 'commit.copySha')}>
          <button type="button" className="cd-icon" aria-label={translate('commit.copySha')} onClick={h.copySha}>
            {copied ? <CheckIcon className="cd-copied" /> : <CopyIcon />}
          </button>
        </Tip>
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
              <span key={p} className="cd-parent" role="link" tabIndex={0} onClick={() => h.onOpenCommit(p)}>
                {p.slice(0, 8)}
              </span>
            ))}
          </span>
        )}
      </div>
    </>
  );
});

/**
 * The change summary and the multi-file diff: drawn again for the statistics and the arriving diffs.
 * Until the statistics arrive both show their frame without rows, so the answer draws only the rows.
 */
const CommitFiles = memo(function CommitFiles({ stats, fetchFiles }: { stats: FileStat[] | null; fetchFiles: (paths: string[]) => Promise<FileDiff[]> }) {
  const loader = useDeferredDiffs(stats, fetchFiles);
  const { request } = loader;
  const needFile = useCallback((path: string) => request([path]), [request]);
  return (
    <>
      <Rule>{translate('pr.changes')}</Rule>
      {stats !== null && stats.length === 0 ? (
        <p className="cd-note">{translate('diff.noChanges')}</p>
      ) : (
        <div className="cd-files" aria-busy={stats === null || undefined}>
          <DiffStatCard stats={stats ?? PENDING} pending={stats === null} />
          {/* the summary's list grows from nothing with the statistics, moving the diff down */}
          <MultiFileDiff files={loader.files} deferred={loader.deferred} onNeedFile={needFile} pending={stats === null} lowered={stats ? statListHeight(stats.length) : 0} />
        </div>
      )}
    </>
  );
});

const PENDING: FileStat[] = [];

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
