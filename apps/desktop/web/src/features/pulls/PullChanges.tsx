// The changes tab (changed files beside their diffs, with inline comment threads) and the conversation panel.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import ButtonBase from '@mui/material/ButtonBase';
import Checkbox from '@mui/material/Checkbox';
import Chip from '@mui/material/Chip';
import Divider from '@mui/material/Divider';
import FormControlLabel from '@mui/material/FormControlLabel';
import Paper from '@mui/material/Paper';
import Skeleton from '@mui/material/Skeleton';
import TextField from '@mui/material/TextField';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { alpha } from '@mui/material/styles';
import { Fragment, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import type { DiffLine, FileDiff, FileStat, InlineComment, PullConversation } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { MONO_STACK } from '../../theme/tokens';
import { MarkdownView } from '../../ui/Markdown';
import { commentedFiles, commentsByFile, statusLetter } from './rules';

export interface CommentActions {
  canWrite: boolean;
  onAdd: (file: string, side: 'old' | 'new', line: number, body: string) => Promise<void> | void | null;
  onReply: (commentId: number, body: string) => Promise<void> | void | null;
  onResolve: (commentId: number, resolved: boolean) => Promise<void> | void | null;
}

interface Thread {
  root: InlineComment;
  replies: InlineComment[];
}

/** Threads by root; a reply whose parent is missing stands as its own thread. */
export function buildThreads(comments: InlineComment[]): Thread[] {
  const ids = new Set(comments.map((c) => c.id));
  const threads = new Map<number, Thread>();
  for (const c of comments) if (c.parentId === null || !ids.has(c.parentId)) threads.set(c.id, { root: c, replies: [] });
  for (const c of comments) {
    if (c.parentId === null || !ids.has(c.parentId)) continue;
    let root = c.parentId;
    const seen = new Set<number>();
    while (!threads.has(root) && !seen.has(root)) {
      seen.add(root);
      root = comments.find((x) => x.id === root)?.parentId ?? root;
    }
    threads.get(root)?.replies.push(c);
  }
  return [...threads.values()];
}

const threadKey = (file: string, side: string, line: number) => `${file}\u0000${side === 'old' ? 'old' : 'new'}\u0000${line}`;

function lineAnchor(l: DiffLine): { side: 'old' | 'new'; line: number } | null {
  if (l.kind === 'removed') return l.oldLineno !== null ? { side: 'old', line: l.oldLineno } : null;
  return l.newLineno !== null ? { side: 'new', line: l.newLineno } : null;
}

export function CommentComposer({ placeholder, label, onSubmit }: { placeholder: string; label: string; onSubmit: (body: string) => unknown }) {
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    const body = text.trim();
    if (!body) return;
    setText('');
    setBusy(true);
    try {
      await onSubmit(body);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Box sx={{ display: 'flex', gap: 1, alignItems: 'flex-end', mt: 1 }}>
      <TextField
        multiline
        minRows={2}
        fullWidth
        size="small"
        placeholder={placeholder}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) void submit();
        }}
      />
      <Button variant="contained" size="small" disabled={busy || !text.trim()} onClick={() => void submit()}>
        {label}
      </Button>
    </Box>
  );
}

function CommentBody({ c }: { c: InlineComment }) {
  return (
    <Box sx={{ py: 0.5 }}>
      <Typography component="span" sx={{ fontWeight: 700, fontSize: 12.5, mr: 1 }}>
        {c.author}
      </Typography>
      <Typography component="span" sx={{ fontSize: 11, color: 'text.disabled' }}>
        {shortDate(c.createdAt)}
      </Typography>
      <MarkdownView text={c.body} dense />
    </Box>
  );
}

export function shortDate(text: string): string {
  const d = new Date(text);
  if (Number.isNaN(d.getTime())) return text;
  return d.toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' });
}

function ThreadView({ thread, actions }: { thread: Thread; actions: CommentActions }) {
  const [busy, setBusy] = useState(false);
  const resolve = async () => {
    setBusy(true);
    try {
      await actions.onResolve(thread.root.id, !thread.root.resolved);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Box sx={{ mb: 1 }} data-testid="pr-thread">
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
        <Chip
          size="small"
          color={thread.root.resolved ? 'success' : 'default'}
          label={translate(thread.root.resolved ? 'thread.resolved' : 'thread.unresolved')}
        />
        {actions.canWrite && (
          <Button size="small" disabled={busy} onClick={() => void resolve()}>
            {translate(thread.root.resolved ? 'thread.unresolve' : 'thread.resolve')}
          </Button>
        )}
      </Box>
      <CommentBody c={thread.root} />
      {thread.replies.map((r) => (
        <Box key={r.id} sx={{ ml: 2, pl: 1.5, borderLeft: 2, borderColor: 'divider' }}>
          <CommentBody c={r} />
        </Box>
      ))}
      {actions.canWrite && (
        <CommentComposer
          placeholder={translate('comment.replyPlaceholder')}
          label={translate('comment.reply')}
          onSubmit={(body) => actions.onReply(thread.root.id, body)}
        />
      )}
    </Box>
  );
}

function FileDiffView({
  file,
  threads,
  actions,
}: {
  file: FileDiff;
  threads: Map<string, Thread[]>;
  actions: CommentActions;
}) {
  const [composing, setComposing] = useState<string | null>(null);
  if (file.binary) {
    return <Typography sx={{ px: 1.5, py: 1, color: 'text.secondary', fontSize: 12 }}>{translate('diff.binary')}</Typography>;
  }
  return (
    <Box component="div" sx={{ fontFamily: MONO_STACK, fontSize: 12, overflowX: 'auto' }}>
      {file.hunks.map((h, hi) => (
        <Fragment key={hi}>
          <Box sx={{ px: 1, py: 0.25, color: 'text.secondary', bgcolor: 'action.hover', whiteSpace: 'pre' }}>{h.header}</Box>
          {h.lines.map((l, li) => {
            const anchor = lineAnchor(l);
            const key = anchor ? threadKey(file.path, anchor.side, anchor.line) : null;
            const here = key ? threads.get(key) ?? [] : [];
            const rowKey = `${hi}:${li}`;
            return (
              <Fragment key={rowKey}>
                <Box
                  sx={(t) => ({
                    display: 'flex',
                    minHeight: 18,
                    lineHeight: '18px',
                    bgcolor:
                      l.kind === 'added'
                        ? alpha(t.palette.success.main, 0.1)
                        : l.kind === 'removed'
                          ? alpha(t.palette.error.main, 0.1)
                          : 'transparent',
                    '&:hover .pr-add': { opacity: 1 },
                  })}
                  data-testid="pr-diff-line"
                >
                  <Box sx={{ width: 22, flexShrink: 0, textAlign: 'center' }}>
                    {here.length > 0 ? (
                      <Box component="span" sx={{ color: here.some((t) => !t.root.resolved) ? 'warning.main' : 'success.main' }}>
                        ●
                      </Box>
                    ) : actions.canWrite && anchor ? (
                      <Tooltip title={translate('comment.add')}>
                        <ButtonBase
                          className="pr-add"
                          aria-label={translate('comment.add')}
                          onClick={() => setComposing(composing === rowKey ? null : rowKey)}
                          sx={{ opacity: 0, transition: 'opacity 120ms', width: 18, height: 16, borderRadius: 0.5, color: 'primary.main', fontWeight: 700 }}
                        >
                          +
                        </ButtonBase>
                      </Tooltip>
                    ) : null}
                  </Box>
                  <Box sx={{ width: 38, flexShrink: 0, textAlign: 'right', pr: 0.5, color: 'text.disabled' }}>{l.oldLineno ?? ''}</Box>
                  <Box sx={{ width: 38, flexShrink: 0, textAlign: 'right', pr: 0.5, color: 'text.disabled' }}>{l.newLineno ?? ''}</Box>
                  <Box sx={{ width: 14, flexShrink: 0, textAlign: 'center' }}>{l.kind === 'added' ? '+' : l.kind === 'removed' ? '-' : ' '}</Box>
                  <Box sx={{ whiteSpace: 'pre', pr: 2 }}>{l.content}</Box>
                </Box>
                {(here.length > 0 || composing === rowKey) && anchor && (
                  <Box sx={{ ml: '60px', mr: 1, my: 0.5, p: 1, borderLeft: 3, borderColor: 'divider', bgcolor: 'action.hover', fontFamily: 'inherit' }}>
                    <Box sx={{ fontFamily: (t) => t.typography.fontFamily }}>
                      {here.map((t) => (
                        <ThreadView key={t.root.id} thread={t} actions={actions} />
                      ))}
                      {actions.canWrite && (
                        <CommentComposer
                          placeholder={translate('comment.addPlaceholder')}
                          label={translate('comment.add')}
                          onSubmit={async (body) => {
                            await actions.onAdd(file.path, anchor.side, anchor.line, body);
                            setComposing(null);
                          }}
                        />
                      )}
                    </Box>
                  </Box>
                )}
              </Fragment>
            );
          })}
        </Fragment>
      ))}
    </Box>
  );
}

const EAGER_LINES = 300;
const BATCH = 40;

export function PullChanges({
  stats,
  fetchFiles,
  conversation,
  actions,
  jumpFile,
}: {
  stats: FileStat[] | null;
  fetchFiles: (paths: string[]) => Promise<FileDiff[]>;
  conversation: PullConversation | null;
  actions: CommentActions;
  jumpFile: { path: string; nonce: number } | null;
}) {
  const [loaded, setLoaded] = useState<Map<string, FileDiff>>(new Map());
  const [onlyCommented, setOnlyCommented] = useState(false);
  const [current, setCurrent] = useState<string | null>(null);
  const refs = useRef(new Map<string, HTMLDivElement>());

  const request = async (paths: string[]) => {
    for (let i = 0; i < paths.length; i += BATCH) {
      const files = await fetchFiles(paths.slice(i, i + BATCH)).catch(() => [] as FileDiff[]);
      setLoaded((m) => {
        const next = new Map(m);
        for (const f of files) next.set(f.path, f);
        return next;
      });
    }
  };

  useEffect(() => {
    setLoaded(new Map());
    if (!stats) return;
    void request(stats.filter((s) => !s.binary && s.added + s.deleted <= EAGER_LINES).map((s) => s.path));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [stats, fetchFiles]);

  const commented = useMemo(() => commentedFiles(conversation), [conversation]);
  const roots = useMemo(() => commentsByFile(conversation), [conversation]);
  const threads = useMemo(() => {
    const m = new Map<string, Thread[]>();
    for (const t of buildThreads(conversation?.inlineComments ?? [])) {
      const k = threadKey(t.root.file, t.root.side, t.root.line);
      m.set(k, [...(m.get(k) ?? []), t]);
    }
    return m;
  }, [conversation]);

  const jump = (path: string) => {
    setCurrent(path);
    const s = stats?.find((f) => f.path === path);
    if (s && !s.binary && !loaded.has(path)) void request([path]);
    refs.current.get(path)?.scrollIntoView({ block: 'start', behavior: 'smooth' });
  };
  useEffect(() => {
    if (jumpFile) jump(jumpFile.path);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [jumpFile]);

  if (!stats) {
    return (
      <Box sx={{ p: 2 }}>
        {[0, 1, 2, 3].map((i) => (
          <Skeleton key={i} height={28} />
        ))}
      </Box>
    );
  }
  const files = onlyCommented ? stats.filter((s) => commented.has(s.path)) : stats;
  const onKey = (e: KeyboardEvent, i: number) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      jump(files[i].path);
    } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const next = (e.currentTarget.parentElement?.children[i + (e.key === 'ArrowDown' ? 1 : -1)] as HTMLElement | undefined);
      next?.focus();
    }
  };

  return (
    <Box sx={{ display: 'grid', gridTemplateColumns: { xs: '1fr', md: '260px minmax(0, 1fr)' }, gap: 2, alignItems: 'start' }}>
      <Paper variant="outlined" sx={{ position: { md: 'sticky' }, top: 0, overflow: 'hidden' }} data-testid="pr-file-list">
        <Box sx={{ px: 1.5, py: 1, borderBottom: 1, borderColor: 'divider' }}>
          <Typography sx={{ fontWeight: 700, fontSize: 13 }}>{translate('pr.files.count', { n: stats.length })}</Typography>
          {commented.size > 0 && (
            <FormControlLabel
              sx={{ '& .MuiFormControlLabel-label': { fontSize: 12 } }}
              control={<Checkbox size="small" checked={onlyCommented} onChange={(e) => setOnlyCommented(e.target.checked)} />}
              label={translate('pr.onlyCommented', { n: commented.size })}
            />
          )}
        </Box>
        <Box sx={{ maxHeight: 'calc(100vh - 280px)', overflowY: 'auto' }}>
          {files.map((f, i) => {
            const st = statusLetter(f.status);
            const n = roots.get(f.path) ?? 0;
            return (
              <Box
                key={f.path}
                role="button"
                tabIndex={0}
                onClick={() => jump(f.path)}
                onKeyDown={(e) => onKey(e, i)}
                data-testid="pr-file-row"
                sx={{
                  display: 'flex',
                  alignItems: 'center',
                  gap: 1,
                  px: 1.5,
                  py: 0.5,
                  cursor: 'pointer',
                  fontSize: 12,
                  bgcolor: current === f.path ? 'action.selected' : 'transparent',
                  '&:hover': { bgcolor: 'action.hover' },
                }}
              >
                <Box component="span" sx={{ fontFamily: MONO_STACK, fontWeight: 700, color: `${st.tone}.main`, width: 12 }}>
                  {st.letter}
                </Box>
                <Tooltip title={f.path} enterDelay={600}>
                  <Box component="span" sx={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', direction: 'rtl', textAlign: 'left' }}>
                    <bdi>{f.path}</bdi>
                  </Box>
                </Tooltip>
                {n > 0 && <Box component="span" sx={{ color: 'warning.main' }}>● {n}</Box>}
                {f.added > 0 && <Box component="span" sx={{ color: 'success.main', fontFamily: MONO_STACK }}>+{f.added}</Box>}
                {f.deleted > 0 && <Box component="span" sx={{ color: 'error.main', fontFamily: MONO_STACK }}>−{f.deleted}</Box>}
              </Box>
            );
          })}
        </Box>
      </Paper>
      <Box sx={{ minWidth: 0, display: 'flex', flexDirection: 'column', gap: 1.5 }}>
        {files.length === 0 && <Typography color="text.secondary">{onlyCommented ? translate('pr.onlyCommentedEmpty') : translate('diff.noChanges')}</Typography>}
        {files.map((f) => {
          const diff = loaded.get(f.path);
          return (
            <Paper
              key={f.path}
              variant="outlined"
              ref={(el: HTMLDivElement | null) => {
                if (el) refs.current.set(f.path, el);
                else refs.current.delete(f.path);
              }}
              sx={{ overflow: 'hidden', scrollMarginTop: 8 }}
              data-testid="pr-file-diff"
            >
              <Box sx={{ px: 1.5, py: 0.75, borderBottom: 1, borderColor: 'divider', fontFamily: MONO_STACK, fontSize: 12, fontWeight: 700, bgcolor: 'background.default' }}>
                {f.oldPath && f.oldPath !== f.path ? `${f.oldPath} → ${f.path}` : f.path}
              </Box>
              {f.binary ? (
                <Typography sx={{ px: 1.5, py: 1, color: 'text.secondary', fontSize: 12 }}>{translate('diff.binary')}</Typography>
              ) : diff ? (
                <FileDiffView file={diff} threads={threads} actions={actions} />
              ) : (
                <Box sx={{ px: 1.5, py: 1, fontSize: 12, color: 'text.secondary', display: 'flex', gap: 1, alignItems: 'center' }}>
                  {f.added + f.deleted > EAGER_LINES ? (
                    <Button size="small" onClick={() => void request([f.path])}>
                      {translate('diff.deferred.lazy', { n: f.added + f.deleted })}
                    </Button>
                  ) : (
                    translate('diff.loading')
                  )}
                </Box>
              )}
            </Paper>
          );
        })}
      </Box>
    </Box>
  );
}

function reviewChip(state: string) {
  if (state === 'approve') return <Chip size="small" color="success" label={translate('review.approved')} />;
  if (state === 'request_changes') return <Chip size="small" color="warning" label={translate('review.requestedChanges')} />;
  if (state === 'comment') return <Chip size="small" label={translate('review.commented')} />;
  return <Chip size="small" label={state} />;
}

export function ConversationPanel({
  conversation,
  actions,
  onOpenFile,
}: {
  conversation: PullConversation | null;
  actions: CommentActions;
  onOpenFile: (file: string) => void;
}) {
  if (!conversation) return null;
  const reviews = [...conversation.reviews]
    .filter((r) => r.body.trim() || r.state === 'approve' || r.state === 'request_changes')
    .sort((a, b) => a.createdAt.localeCompare(b.createdAt));
  const threads = buildThreads(conversation.inlineComments);
  return (
    <Paper variant="outlined" sx={{ p: 2 }} data-testid="pr-conversation">
      <Typography variant="overline" sx={{ color: 'text.secondary' }}>
        {translate('pr.conversation')}
      </Typography>
      {reviews.length === 0 && threads.length === 0 && (
        <Typography sx={{ color: 'text.secondary', fontSize: 13 }}>{translate('pr.conversation.empty')}</Typography>
      )}
      {reviews.map((r, i) => (
        <Box key={i} sx={{ py: 1 }}>
          <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
            {reviewChip(r.state)}
            <Typography component="span" sx={{ fontWeight: 700, fontSize: 13 }}>
              {r.author}
            </Typography>
            <Typography component="span" sx={{ fontSize: 11, color: 'text.disabled' }}>
              {shortDate(r.createdAt)}
            </Typography>
          </Box>
          {r.body.trim() && (
            <Box sx={{ mt: 0.5 }}>
              <MarkdownView text={r.body} dense />
            </Box>
          )}
        </Box>
      ))}
      {reviews.length > 0 && threads.length > 0 && <Divider sx={{ my: 1 }} />}
      {threads.map((t) => (
        <Paper key={t.root.id} variant="outlined" sx={{ p: 1.25, my: 1 }}>
          <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, mb: 0.5 }}>
            <Typography sx={{ fontFamily: MONO_STACK, fontSize: 12, fontWeight: 700 }}>
              {t.root.startLine !== null && t.root.startLine !== t.root.line
                ? `${t.root.file}:${t.root.startLine}–${t.root.line}`
                : `${t.root.file}:${t.root.line}`}
            </Typography>
            <Box sx={{ flex: 1 }} />
            <Button size="small" onClick={() => onOpenFile(t.root.file)}>
              {translate('pr.viewInChanges')}
            </Button>
          </Box>
          <ThreadView thread={t} actions={actions} />
        </Paper>
      ))}
    </Paper>
  );
}
