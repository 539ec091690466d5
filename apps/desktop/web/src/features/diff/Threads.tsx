// Comment threads: the composer, the threads of one line (inline or in a popover), and the
// conversation card of a pull request with its reviews and thread cards.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Divider from '@mui/material/Divider';
import IconButton from '@mui/material/IconButton';
import TextField from '@mui/material/TextField';
import { useState } from 'react';
import type { InlineComment, PullConversation } from '../../api/records';
import { intlLocale, translate } from '../../i18n/i18n';
import { MarkdownView } from '../../ui/Markdown';
import { buildThreads, firstLine, type CommentActions, type Thread } from './threads';

export function CommentComposer({ placeholder, label, busy = false, onSubmit }: { placeholder: string; label: string; busy?: boolean; onSubmit: (body: string) => void }) {
  const [text, setText] = useState('');
  const submit = () => {
    const body = text.trim();
    if (!body || busy) return;
    setText('');
    onSubmit(body);
  };
  return (
    <Box sx={{ display: 'flex', flexDirection: 'column', gap: 0.75, mt: 0.75 }}>
      <TextField multiline minRows={2} size="small" placeholder={placeholder} value={text} onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => { if (e.key === 'Enter' && (e.metaKey || e.ctrlKey)) { e.preventDefault(); submit(); } }} />
      <Box><Button size="small" variant="contained" disabled={busy || text.trim() === ''} onClick={submit}>{label}</Button></Box>
    </Box>
  );
}

function StateChip({ resolved }: { resolved: boolean }) {
  return (
    <Box component="span" sx={{ fontSize: 11, fontWeight: 600, px: 0.75, borderRadius: 8, color: resolved ? 'success.main' : 'text.secondary', border: 1, borderColor: resolved ? 'success.main' : 'divider' }}>
      {translate(resolved ? 'thread.resolved' : 'thread.unresolved')}
    </Box>
  );
}

function Comment({ c, reply }: { c: InlineComment; reply?: boolean }) {
  return (
    <Box sx={{ pl: reply ? 1.5 : 0, ml: reply ? 1 : 0, borderLeft: reply ? 2 : 0, borderColor: 'divider', mt: 0.75 }}>
      <Box sx={{ fontSize: 12.5, fontWeight: 700 }}>{c.author}</Box>
      <MarkdownView text={c.body} dense />
    </Box>
  );
}

export function LineThreads({ threads, actions, file, side, line }: { threads: Thread[]; actions: CommentActions; file: string; side: 'old' | 'new'; line: number }) {
  return (
    <Box data-testid="line-threads" sx={{ fontFamily: 'inherit', whiteSpace: 'normal' }}>
      {threads.map((t) => (
        <Box key={t.root.id} sx={{ mb: 1.25 }}>
          <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
            <StateChip resolved={t.root.resolved} />
            {actions.canWrite && (
              <Button size="small" sx={{ py: 0, textTransform: 'none' }} onClick={() => actions.onResolve(t.root.id, !t.root.resolved)}>
                {translate(t.root.resolved ? 'thread.unresolve' : 'thread.resolve')}
              </Button>
            )}
          </Box>
          <Comment c={t.root} />
          {t.replies.map((r) => <Comment key={r.id} c={r} reply />)}
          {actions.canWrite && <CommentComposer placeholder={translate('comment.replyPlaceholder')} label={translate('comment.reply')} onSubmit={(b) => actions.onReply(t.root.id, b)} />}
        </Box>
      ))}
      {actions.canWrite ? (
        <>
          {threads.length > 0 && <Box sx={{ fontSize: 12, color: 'text.secondary', mt: 1 }}>{translate('comment.newThread')}</Box>}
          <CommentComposer placeholder={translate('comment.addPlaceholder')} label={translate('comment.add')} onSubmit={(b) => actions.onAdd(file, side, line, b)} />
        </>
      ) : (
        threads.length === 0 && <Box sx={{ fontSize: 12.5, color: 'text.secondary' }}>{translate('comment.none')}</Box>
      )}
    </Box>
  );
}

function shortDate(text: string): string {
  const t = Date.parse(text);
  if (Number.isNaN(t)) return text;
  return new Date(t).toLocaleDateString(intlLocale(), { month: 'short', day: 'numeric', year: 'numeric' });
}

const REVIEW_STATE: Record<string, [string, string | undefined]> = {
  approve: ['review.approved', 'success.main'],
  request_changes: ['review.requestedChanges', 'warning.main'],
  comment: ['review.commented', undefined],
};

function Fold({ open, onToggle }: { open: boolean; onToggle: () => void }) {
  return (
    <IconButton size="small" aria-label={translate(open ? 'conv.collapse' : 'conv.expand')} onClick={onToggle} sx={{ p: 0.25, fontSize: 12 }}>
      {open ? '▾' : '▸'}
    </IconButton>
  );
}

function ReviewRow({ r }: { r: PullConversation['reviews'][number] }) {
  const body = r.body.trim();
  const [open, setOpen] = useState(() => !(body.split('\n').filter((l) => l.trim()).length > 3 || body.length > 280));
  const [key, colour] = REVIEW_STATE[r.state] ?? [null, undefined];
  return (
    <Box sx={{ py: 0.75 }}>
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, fontSize: 13 }}>
        {body && <Fold open={open} onToggle={() => setOpen(!open)} />}
        <Box component="span" sx={{ fontSize: 11, fontWeight: 700, color: colour }}>{key ? translate(key) : r.state}</Box>
        <b>{r.author}</b>
        <Box component="span" sx={{ color: 'text.secondary', fontSize: 12 }}>{shortDate(r.createdAt)}</Box>
        {!open && body && <Box component="span" sx={{ color: 'text.secondary', overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{firstLine(body)}</Box>}
      </Box>
      {open && body && <MarkdownView text={body} />}
    </Box>
  );
}

export function ThreadCard({ thread, actions }: { thread: Thread; actions?: CommentActions & { onOpenFile?: (file: string, line: number) => void } }) {
  const [open, setOpen] = useState(!thread.root.resolved);
  const r = thread.root;
  const where = r.startLine !== null && r.startLine !== r.line ? `${r.file}:${r.startLine}–${r.line}` : `${r.file}:${r.line}`;
  return (
    <Box data-testid="thread-card" sx={{ py: 1, borderTop: 1, borderColor: 'divider' }}>
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, fontSize: 12.5, flexWrap: 'wrap' }}>
        {r.resolved && <Fold open={open} onToggle={() => setOpen(!open)} />}
        <Box component="span" sx={{ fontFamily: 'monospace' }}>{where}</Box>
        <StateChip resolved={r.resolved} />
        {actions?.onOpenFile && <Button size="small" sx={{ py: 0, textTransform: 'none' }} onClick={() => actions.onOpenFile!(r.file, r.line)}>{translate('pr.viewInChanges')}</Button>}
        {!open && <Box component="span" sx={{ color: 'text.secondary' }}>{firstLine(r.body)}</Box>}
        {open && actions?.canWrite && (
          <Button size="small" sx={{ py: 0, textTransform: 'none' }} onClick={() => actions.onResolve(r.id, !r.resolved)}>{translate(r.resolved ? 'thread.unresolve' : 'thread.resolve')}</Button>
        )}
      </Box>
      {open && (
        <>
          {[r, ...thread.replies].map((c, i) => (
            <Box key={c.id} sx={{ pl: i ? 1.5 : 0, ml: i ? 1 : 0, borderLeft: i ? 2 : 0, borderColor: 'divider', mt: 0.75 }}>
              <Box sx={{ fontSize: 12.5 }}><b>{c.author}</b> <Box component="span" sx={{ color: 'text.secondary' }}>{shortDate(c.createdAt)}</Box></Box>
              <MarkdownView text={c.body} dense />
            </Box>
          ))}
          {actions?.canWrite && <CommentComposer placeholder={translate('comment.replyPlaceholder')} label={translate('comment.reply')} onSubmit={(b) => actions.onReply(r.id, b)} />}
        </>
      )}
    </Box>
  );
}

export function ConversationPanel({ conversation, actions }: { conversation: PullConversation | null; actions?: CommentActions & { onOpenFile?: (file: string, line: number) => void } }) {
  if (!conversation) return null;
  const reviews = conversation.reviews
    .filter((r) => r.body.trim() !== '' || r.state === 'approve' || r.state === 'request_changes')
    .sort((a, b) => a.createdAt.localeCompare(b.createdAt));
  const threads = buildThreads(conversation.inlineComments);
  return (
    <Box data-testid="conversation" sx={{ border: 1, borderColor: 'divider', borderRadius: 1, p: 1.5 }}>
      <Box sx={{ fontWeight: 700, mb: 0.5 }}>{translate('pr.conversation')}</Box>
      {reviews.length === 0 && threads.length === 0 && <Box sx={{ color: 'text.secondary', fontSize: 13 }}>{translate('pr.conversation.empty')}</Box>}
      {reviews.map((r, i) => <ReviewRow key={i} r={r} />)}
      {reviews.length > 0 && threads.length > 0 && <Divider sx={{ my: 0.5 }} />}
      {threads.map((t) => <ThreadCard key={t.root.id} thread={t} actions={actions} />)}
    </Box>
  );
}
