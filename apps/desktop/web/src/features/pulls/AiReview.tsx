// The AI review area of the review card: modelled progress while the review runs, then the summary and the
// findings, each edited and posted by the user (nothing is posted that the user has not seen).
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import LinearProgress from '@mui/material/LinearProgress';
import Paper from '@mui/material/Paper';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { alpha, keyframes } from '@mui/material/styles';
import { useEffect, useState } from 'react';
import type { ReviewDraft, ReviewResult } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { MONO_STACK } from '../../theme/tokens';
import { useConfirm } from '../../ui/Confirm';
import {
  findingLocation,
  formatElapsed,
  REVIEW_PHASES,
  reviewDetailLine,
  reviewIsClear,
  reviewProgressValue,
} from './rules';
import type { ReviewRun } from './useAiReview';
import type { useAiReview } from './useAiReview';

const pulse = keyframes`
  0%, 100% { transform: scale(0.85); opacity: 0.55; }
  50% { transform: scale(1.15); opacity: 1; }
`;

export function ReviewProgressPanel({ run, onStop }: { run: ReviewRun; onStop: () => void }) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const t = setInterval(() => setNow(Date.now()), 250);
    return () => clearInterval(t);
  }, []);
  const phase = run.progress.phase;
  const at = Math.max(0, REVIEW_PHASES.indexOf(phase as (typeof REVIEW_PHASES)[number]));
  const value = reviewProgressValue(phase, now - run.phaseStartedAt);
  const line =
    phase === 'analyzing'
      ? translate('aiReview.phase.analyzing', { n: run.progress.files ?? 0 })
      : phase === 'verifying'
        ? translate('aiReview.phase.verifying', { n: run.progress.findings ?? 0 })
        : translate('aiReview.phase.reading');
  return (
    <Paper variant="outlined" sx={{ p: 1.5, mt: 1.5 }} role="status" aria-live="polite" data-testid="ai-review-progress">
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 2, mb: 1 }}>
        {REVIEW_PHASES.map((p, i) => (
          <Box key={p} sx={{ display: 'flex', alignItems: 'center', gap: 0.75, opacity: i > at ? 0.45 : 1 }}>
            <Box
              sx={{
                width: 18,
                height: 18,
                borderRadius: '50%',
                display: 'grid',
                placeItems: 'center',
                fontSize: 11,
                fontWeight: 700,
                color: i <= at ? 'common.white' : 'text.secondary',
                bgcolor: i < at ? 'success.main' : i === at ? 'primary.main' : 'action.selected',
                animation: i === at ? `${pulse} 1.6s ease-in-out infinite` : 'none',
                '@media (prefers-reduced-motion: reduce)': { animation: 'none' },
              }}
            >
              {i < at ? '✓' : i + 1}
            </Box>
            <Typography sx={{ fontSize: 12, fontWeight: i === at ? 700 : 500 }}>{translate(`aiReview.step.${p}`)}</Typography>
          </Box>
        ))}
        <Box sx={{ flex: 1 }} />
        <Typography sx={{ fontFamily: MONO_STACK, fontSize: 12, color: 'text.secondary' }}>{formatElapsed(now - run.startedAt)}</Typography>
        <Button size="small" onClick={onStop}>
          {translate('aiReview.stop')}
        </Button>
      </Box>
      <LinearProgress
        variant="determinate"
        value={value}
        sx={{ height: 4, borderRadius: 2, '& .MuiLinearProgress-bar': { transition: 'transform 300ms linear' } }}
      />
      <Typography sx={{ fontSize: 12, color: 'text.secondary', mt: 0.75 }}>{line}</Typography>
    </Paper>
  );
}

export function ReviewSummary({ result, open, onAgain, busy }: { result: ReviewResult; open: number; onAgain: () => void; busy: boolean }) {
  const clear = reviewIsClear(result);
  return (
    <Paper variant="outlined" sx={{ p: 1.5, mt: 1.5 }} data-testid="ai-review-summary">
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
        <Typography sx={{ fontWeight: 700 }}>{translate(clear ? 'aiReview.done.clearTitle' : 'aiReview.done.title')}</Typography>
        {!clear && <Chip size="small" color="primary" label={translate('aiReview.done.findings', { n: open })} />}
        <Box sx={{ flex: 1 }} />
        <Button size="small" onClick={onAgain} disabled={busy}>
          {translate('aiReview.again')}
        </Button>
      </Box>
      <Typography sx={{ fontSize: 12, color: 'text.secondary', mt: 0.5 }}>{reviewDetailLine(result)}</Typography>
      <Typography sx={{ fontSize: 13, mt: 0.75 }}>{translate(clear ? 'aiReview.done.clearBody' : 'aiReview.done.triage')}</Typography>
    </Paper>
  );
}

const CATEGORY_KEY: Record<string, string> = {
  bug: 'bug',
  'edge-case': 'edgeCase',
  edge_case: 'edgeCase',
  security: 'security',
  performance: 'performance',
  tests: 'tests',
  clarity: 'clarity',
};

export function ReviewDraftCard({
  draft,
  comment,
  setComment,
  error,
  busy,
  onAccept,
  onDismiss,
  onViewFile,
}: {
  draft: ReviewDraft;
  comment: string;
  setComment: (s: string) => void;
  error: string | null;
  busy: boolean;
  onAccept: () => void;
  onDismiss: () => void;
  onViewFile: (file: string) => void;
}) {
  const cat = CATEGORY_KEY[draft.category];
  return (
    <Paper variant="outlined" sx={{ p: 1.5, mt: 1 }} data-testid="ai-finding">
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, flexWrap: 'wrap' }}>
        <Typography sx={{ fontFamily: MONO_STACK, fontSize: 12, fontWeight: 700 }}>{findingLocation(draft)}</Typography>
        {cat && <Chip size="small" variant="outlined" label={translate(`aiReview.cat.${cat}`)} />}
        <Chip
          size="small"
          color={draft.confidence === 'high' ? 'success' : draft.confidence === 'low' ? 'warning' : 'default'}
          label={draft.confidence}
        />
        <Box sx={{ flex: 1 }} />
        {draft.file && (
          <Button size="small" onClick={() => onViewFile(draft.file!)}>
            {translate('pr.viewInChanges')}
          </Button>
        )}
      </Box>
      {draft.excerpt.length > 0 ? (
        <Box sx={{ fontFamily: MONO_STACK, fontSize: 12, my: 1, border: 1, borderColor: 'divider', borderRadius: 1, overflowX: 'auto' }}>
          {draft.excerpt.map((l, i) => (
            <Box
              key={i}
              sx={(t) => ({
                display: 'flex',
                whiteSpace: 'pre',
                lineHeight: '18px',
                bgcolor:
                  i === draft.anchorIndex
                    ? alpha(t.palette.warning.main, 0.16)
                    : l.sign === '+'
                      ? alpha(t.palette.success.main, 0.08)
                      : l.sign === '-'
                        ? alpha(t.palette.error.main, 0.08)
                        : 'transparent',
                boxShadow: i === draft.anchorIndex ? `inset 3px 0 0 ${t.palette.warning.main}` : 'none',
              })}
            >
              <Box sx={{ width: 40, textAlign: 'right', pr: 0.5, color: 'text.disabled', flexShrink: 0 }}>{l.oldLineno ?? ''}</Box>
              <Box sx={{ width: 40, textAlign: 'right', pr: 0.5, color: 'text.disabled', flexShrink: 0 }}>{l.newLineno ?? ''}</Box>
              <Box sx={{ width: 14, textAlign: 'center', flexShrink: 0 }}>{l.sign}</Box>
              <Box sx={{ pr: 2 }}>{l.content}</Box>
            </Box>
          ))}
        </Box>
      ) : (
        draft.evidence.trim() && (
          <Typography sx={{ fontSize: 12, color: 'text.secondary', my: 1, whiteSpace: 'pre-wrap' }}>{draft.evidence}</Typography>
        )
      )}
      <TextField multiline minRows={2} fullWidth size="small" value={comment} onChange={(e) => setComment(e.target.value)} sx={{ mt: 0.5 }} />
      {draft.rationale.trim() && (
        <Typography sx={{ fontSize: 12, color: 'text.secondary', mt: 0.75, whiteSpace: 'pre-wrap' }}>{draft.rationale}</Typography>
      )}
      {draft.file && draft.line !== null && !draft.inDiff && (
        <Typography sx={{ fontSize: 12, color: 'warning.main', mt: 0.5 }}>{translate('aiReview.outsideDiff')}</Typography>
      )}
      {error && (
        <Alert severity="error" sx={{ mt: 1 }}>
          {translate('aiReview.postFailed', { error })}
        </Alert>
      )}
      <Box sx={{ display: 'flex', gap: 1, justifyContent: 'flex-end', mt: 1 }}>
        <Button size="small" onClick={onDismiss}>
          {translate('aiReview.dismiss')}
        </Button>
        <Button size="small" variant="contained" disabled={busy || !comment.trim()} onClick={onAccept}>
          {translate('aiReview.accept')}
        </Button>
      </Box>
    </Paper>
  );
}

/** The button, the progress, the summary and the findings, as the review's state calls for. */
export function AiReviewArea({ review, onViewFile }: { review: ReturnType<typeof useAiReview>; onViewFile: (file: string) => void }) {
  const confirm = useConfirm();
  const [comments, setComments] = useState(new Map<ReviewDraft, string>());
  const [errors, setErrors] = useState(new Map<ReviewDraft, string>());
  const drafts = review.reviewDrafts ?? [];
  useEffect(() => {
    setComments(new Map((review.reviewDrafts ?? []).map((d) => [d, d.body])));
    setErrors(new Map());
    // only a new result starts the comments afresh; removals keep what the user typed
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [review.reviewResult]);
  const commentOf = (d: ReviewDraft) => comments.get(d) ?? d.body;

  const accept = async (d: ReviewDraft) => {
    const error = await review.acceptDraft(d, commentOf(d).trim());
    setErrors((m) => {
      const next = new Map(m);
      if (error) next.set(d, error);
      else next.delete(d);
      return next;
    });
  };

  const postAll = async () => {
    const items = drafts.map((d) => ({ draft: d, comment: commentOf(d).trim() })).filter((x) => x.comment);
    if (!items.length) return;
    const ok = await confirm({
      title: translate('aiReview.postAllTitle', { n: items.length }),
      message: (
        <Box>
          <Typography sx={{ fontSize: 13, mb: 1 }}>{translate('aiReview.postAllMessage')}</Typography>
          <Box component="ol" sx={{ pl: 2.5, m: 0, maxHeight: 320, overflowY: 'auto' }}>
            {items.map(({ draft, comment }, i) => (
              <Box component="li" key={i} sx={{ mb: 1 }}>
                <Typography sx={{ fontFamily: MONO_STACK, fontSize: 12, fontWeight: 700 }}>{findingLocation(draft)}</Typography>
                <Typography sx={{ fontSize: 12.5, whiteSpace: 'pre-wrap' }}>{comment}</Typography>
              </Box>
            ))}
          </Box>
        </Box>
      ),
      confirmLabel: translate('aiReview.postAllConfirm'),
    });
    if (!ok) return;
    const failed = await review.acceptAll(items);
    setErrors(failed);
  };

  if (review.reviewRun) return <ReviewProgressPanel run={review.reviewRun} onStop={review.stopReview} />;
  return (
    <Box data-testid="ai-review">
      {!review.reviewResult && (
        <Button sx={{ mt: 1.5 }} variant="outlined" disabled={review.aiReviewBusy} onClick={() => void review.generateReview()}>
          ✨ {translate('aiReview.button')}
        </Button>
      )}
      {review.reviewResult && (
        <ReviewSummary result={review.reviewResult} open={drafts.length} busy={review.aiReviewBusy} onAgain={() => void review.generateReview()} />
      )}
      {drafts.length > 1 && (
        <Box sx={{ display: 'flex', justifyContent: 'flex-end', mt: 1 }}>
          <Button size="small" variant="outlined" disabled={review.aiReviewBusy} onClick={() => void postAll()}>
            {translate('aiReview.postAll', { n: drafts.length })}
          </Button>
        </Box>
      )}
      {drafts.map((d) => (
        <ReviewDraftCard
          key={review.reviewResult?.drafts.indexOf(d) ?? d.body}
          draft={d}
          comment={commentOf(d)}
          setComment={(s) => setComments((m) => new Map(m).set(d, s))}
          error={errors.get(d) ?? null}
          busy={review.aiReviewBusy}
          onAccept={() => void accept(d)}
          onDismiss={() => review.dismissDraft(d)}
          onViewFile={onViewFile}
        />
      ))}
    </Box>
  );
}
