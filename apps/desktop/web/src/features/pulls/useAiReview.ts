// The AI review of the opened pull request: one run at a time (a stopped or superseded run's events and answer
// are dropped), then findings the user edits and posts one by one, or all at once after seeing the list.
import { useCallback, useRef, useState } from 'react';
import * as api from '../../api/operations';
import { errorMessage } from '../../api/errors';
import type { ForgeRepo, PullRequest, ReviewDraft, ReviewProgress, ReviewResult } from '../../api/records';
import { findingPost } from './rules';
import type { ModeStatus } from './usePulls';

export interface ReviewRun {
  progress: ReviewProgress;
  startedAt: number;
  phaseStartedAt: number;
}

export function useAiReview(
  path: string,
  repo: ForgeRepo,
  selected: PullRequest | null,
  reloadConversation: () => Promise<void>,
  status: ModeStatus,
) {
  const [reviewDrafts, setReviewDrafts] = useState<ReviewDraft[] | null>(null);
  const [aiReviewBusy, setAiReviewBusy] = useState(false);
  const [reviewRun, setReviewRun] = useState<ReviewRun | null>(null);
  const [reviewResult, setReviewResult] = useState<ReviewResult | null>(null);
  const run = useRef(0);
  const { fail, setError } = status;

  const reset = useCallback(() => {
    run.current++;
    setReviewDrafts(null);
    setAiReviewBusy(false);
    setReviewRun(null);
    setReviewResult(null);
  }, []);

  const generateReview = async () => {
    if (!selected) return;
    const mine = ++run.current;
    setAiReviewBusy(true);
    setError(null);
    setReviewDrafts(null);
    setReviewResult(null);
    const now = Date.now();
    setReviewRun({ progress: { phase: 'reading', files: null, findings: null }, startedAt: now, phaseStartedAt: now });
    try {
      const result = await api.aiGenerateReview(
        path,
        selected.baseBranch,
        selected.headBranch,
        undefined,
        undefined,
        undefined,
        undefined,
        (progress) => {
          if (run.current !== mine) return;
          setReviewRun((r) => (r ? { ...r, progress, phaseStartedAt: Date.now() } : r));
        },
      );
      if (run.current === mine) {
        setReviewResult(result);
        setReviewDrafts(result.drafts);
      }
    } catch (e) {
      if (run.current === mine) fail(e);
    } finally {
      if (run.current === mine) {
        setAiReviewBusy(false);
        setReviewRun(null);
      }
    }
  };

  const stopReview = () => {
    run.current++;
    setAiReviewBusy(false);
    setReviewRun(null);
  };

  const post = async (draft: ReviewDraft, comment: string) => {
    if (!selected) throw new Error('no pull request');
    const plan = findingPost(draft, comment);
    if (plan.kind === 'line') {
      await api.forgeCommentLine(repo, selected.number, plan.path, plan.line, null, plan.side, plan.body);
    } else {
      await api.forgeSubmitReview(repo, selected.number, 'comment', plan.body);
    }
  };

  /** Posts one finding the user accepted; null on success, else the failure's message for its card. */
  const acceptDraft = async (draft: ReviewDraft, comment: string): Promise<string | null> => {
    setAiReviewBusy(true);
    try {
      await post(draft, comment);
      setReviewDrafts((list) => list?.filter((d) => d !== draft) ?? null);
      await reloadConversation();
      return null;
    } catch (e) {
      return errorMessage(e);
    } finally {
      setAiReviewBusy(false);
    }
  };

  /**
   * Posts every finding with the comment the user sees in its card, in order, after the user confirmed the
   * list; stops at the first failure, which stays in the list with its message.
   */
  const acceptAll = async (items: Array<{ draft: ReviewDraft; comment: string }>): Promise<Map<ReviewDraft, string>> => {
    const failed = new Map<ReviewDraft, string>();
    setAiReviewBusy(true);
    try {
      for (const { draft, comment } of items) {
        try {
          await post(draft, comment);
          setReviewDrafts((list) => list?.filter((d) => d !== draft) ?? null);
        } catch (e) {
          failed.set(draft, errorMessage(e));
          break;
        }
      }
      await reloadConversation();
    } finally {
      setAiReviewBusy(false);
    }
    return failed;
  };

  const dismissDraft = (draft: ReviewDraft) => setReviewDrafts((list) => list?.filter((d) => d !== draft) ?? null);

  return {
    reviewDrafts,
    aiReviewBusy,
    reviewRun,
    reviewResult,
    reset,
    generateReview,
    stopReview,
    acceptDraft,
    acceptAll,
    dismissDraft,
  };
}
