// Every git action of the workspace that changes something: one runner with busy flag, result toast
// and undo entry, and the flows that take more than one command (blocked checkouts and pulls, the push
// base check, the guarded force push with its Restore).
import { useMemo, useRef, useState } from 'react';
import * as api from '../../api/operations';
import { errorMessage } from '../../api/errors';
import type { ForcePushPlan, ForcePushReport, RecoveryPoint, UndoAction } from '../../api/records';
import { hasTextKey, plural, translate } from '../../i18n/i18n';
import { currentAiSelection } from '../../settings/settings';
import { useChoose, useConfirm } from '../../ui/Confirm';
import type { Toast } from '../../ui/Toast';
import { useStableFns } from '../../ui/useStableFns';
import type { RepoSession } from '../session/useRepoSession';
import { conflictFiles, entryLabel, isReviewPlan, localChangesBlock, pushBounded, withoutEntry } from './rules';

/** Thrown after a block by local changes has opened its dialog: no error toast follows. */
export class HandledBlock extends Error {
  constructor() {
    super('handled block');
  }
}

export type Blocked = { kind: 'switch'; refname: string; files: string[] } | { kind: 'pull'; files: string[] } | null;

export interface ActOptions {
  scope?: 'status' | 'full';
}

export interface GitActionInputs {
  session: RepoSession;
  toast: { fail: (e: unknown) => void; setToast: (t: Toast | null) => void };
  busy: { setBusy: (b: boolean) => void; setCheckingOut: (name: string | null) => void };
  resetForBranch: () => void;
  prBaseFor: (branch: string) => string | null | undefined;
}

export function commitCount(n: number): string {
  return `${n} ${plural(n, { one: translate('count.commit.one'), other: translate('count.commit.other') })}`;
}

function pausedError(key: string, files: string[]): Error {
  return new Error(translate(key, { n: files.length }));
}

export const displayLabel = (p: RecoveryPoint) => entryLabel(p, hasTextKey, translate);

export function useGitActions({ session, toast, busy, resetForBranch, prBaseFor }: GitActionInputs) {
  const confirm = useConfirm();
  const choose = useChoose();
  const { fail, setToast } = toast;
  const [blocked, setBlocked] = useState<Blocked>(null);
  const [forcePlan, setForcePlan] = useState<ForcePushPlan | null>(null);
  const [selfEmail, setSelfEmail] = useState<string | null>(null);
  const [genMsgBusy, setGenMsgBusy] = useState(false);
  const draftRequest = useRef(0);

  const status = session.overview?.status;
  const statusFiles = status?.files;
  const files = statusFiles ?? [];
  const stagedPaths = useMemo(
    () => (statusFiles ?? []).filter((f) => f.index !== 'unmodified' && f.index !== 'untracked' && f.index !== 'ignored').map((f) => f.path),
    [statusFiles],
  );
  const unstagedPaths = useMemo(
    () => (statusFiles ?? []).filter((f) => f.worktree !== 'unmodified' && f.worktree !== 'ignored' || f.index === 'untracked').map((f) => f.path),
    [statusFiles],
  );
  const current = status?.branch ?? null;

  const refreshFull = (p: string) => session.refreshSafe(p, session.viewRef.current);

  const pushUndo = async (point: RecoveryPoint): Promise<RecoveryPoint> => {
    const p = session.repoPath;
    let entry = point;
    if (p) {
      const head = await api.headOid(p).catch(() => null);
      if (head) entry = { ...point, expectHead: head };
    }
    session.setUndoStack(pushBounded(session.undoStackRef.current, entry));
    return entry;
  };

  const performUndo = async () => {
    const p = session.repoPath;
    const entry = session.undoStackRef.current.at(-1);
    if (!p || !entry) return;
    // Taken from the mirror first, so a second quick undo never takes the same entry.
    session.setUndoStack(withoutEntry(session.undoStackRef.current, entry));
    busy.setBusy(true);
    try {
      await api.undo(p, entry.action, entry.expectHead ?? null);
      await session.refresh(p, session.viewRef.current);
      setToast({ severity: 'success', text: translate('undo.done', { label: displayLabel(entry) }) });
    } catch (e) {
      fail(e);
      await refreshFull(p);
    } finally {
      busy.setBusy(false);
    }
  };

  const act = async (label: string, run: (path: string) => Promise<RecoveryPoint | null | void>, options: ActOptions = {}) => {
    const p = session.repoPath;
    if (!p) return;
    busy.setBusy(true);
    try {
      const result = await run(p);
      if (result && result.undoable) {
        const entry = await pushUndo(result);
        setToast({ severity: 'success', text: displayLabel(entry), undo: true });
      } else {
        setToast({ severity: 'success', text: (result && result.label) || label });
      }
    } catch (e) {
      if (!(e instanceof HandledBlock)) fail(e);
    } finally {
      if (options.scope === 'status') await session.refreshStatusSafe(p);
      else await refreshFull(p);
      busy.setBusy(false);
    }
  };

  const doFetch = async () => {
    const p = session.repoPath;
    if (!p) return;
    busy.setBusy(true);
    try {
      const r = await api.fetchRemote(p);
      setToast({ severity: 'success', text: translate(r?.upToDate ? 'toast.fetch.upToDate' : 'toast.fetch.done') });
    } catch (e) {
      fail(e);
    } finally {
      await refreshFull(p);
      busy.setBusy(false);
    }
  };

  /** Pull steps 1-3: the recovery point carries the text the toast shows. */
  const pullSteps = async (p: string): Promise<RecoveryPoint | null> => {
    const [outcome, point, report] = await api.pull(p);
    const stopped = conflictFiles(outcome);
    if (stopped) throw pausedError('pull.conflicts', stopped);
    const text = report.upToDate
      ? translate('toast.pull.upToDate')
      : outcome.kind === 'fastForward'
        ? translate('toast.pull.fastForward', { commits: commitCount(report.commits) })
        : translate('toast.pull.merged', { commits: commitCount(report.commits) });
    if (!point) return report.upToDate ? ({ label: text, action: { kind: 'noop' }, undoable: false } as RecoveryPoint) : null;
    const { key: _k, args: _a, ...rest } = point;
    return { ...rest, label: text };
  };

  const doPull = () =>
    act(translate('toast.pulled'), async (p) => {
      try {
        return await pullSteps(p);
      } catch (e) {
        const block = localChangesBlock(errorMessage(e));
        if (block) {
          setBlocked({ kind: 'pull', files: block.files });
          throw new HandledBlock();
        }
        throw e;
      }
    });

  /** Before a push of the current branch: push, merge the moved base in first, or cancel. */
  const pushBaseCheck = async (): Promise<{ answer: 'push' } | { answer: 'cancel' } | { answer: 'merge'; base: string }> => {
    const p = session.repoPath;
    const g = session.graph;
    const trunk = g?.baseBranch || g?.defaultBranch;
    if (!p || !current || !g || !trunk || trunk === current) return { answer: 'push' };
    let compared: string;
    let n: number;
    let base: string;
    try {
      base = prBaseFor(current) || (await api.forkBase(p, current)) || g.baseBranch || g.defaultBranch;
      if (!base || base === current) return { answer: 'push' };
      compared = g.refs.some((r) => r.name === `refs/remotes/origin/${base}`) ? `origin/${base}` : base;
      n = (await api.compareStat(p, compared, current)).behind.length;
    } catch {
      return { answer: 'push' };
    }
    if (n === 0) return { answer: 'push' };
    const preview = await api.mergePreviewInto(p, current, compared).catch(() => null);
    if (preview && preview.clean && !preview.changes) return { answer: 'push' };
    const facts = [
      { label: translate('push.baseMoved.base'), value: base },
      { label: translate('push.baseMoved.yours'), value: current },
    ];
    if (preview) {
      const c = preview.conflicts.length;
      facts.push({
        label: translate('push.baseMoved.result'),
        value: preview.clean ? translate('push.baseMoved.clean') : c === 1 ? translate('push.baseMoved.conflictsOne') : translate('push.baseMoved.conflictsMany', { n: c }),
      });
    }
    const answer = await choose({
      title: translate('push.baseMoved.title'),
      message: n === 1 ? translate('push.baseMoved.messageOne') : translate('push.baseMoved.messageMany', { n }),
      facts,
      warning: translate('push.baseMoved.warning'),
      choices: [
        { id: 'push', label: translate('push.baseMoved.pushAnyway') },
        { id: 'merge', label: translate('push.baseMoved.mergeFirst'), primary: true },
      ],
    });
    if (answer === 'push') return { answer: 'push' };
    if (answer === 'merge') return { answer: 'merge', base: compared };
    return { answer: 'cancel' };
  };

  const doPush = async () => {
    const p = session.repoPath;
    if (!p) return;
    const check = await pushBaseCheck();
    if (check.answer === 'cancel') return;
    if (check.answer === 'merge') {
      const target = current!;
      await act(translate('push.baseMoved.merged'), async (q) => {
        const outcome = await api.mergeInto(q, target, check.base);
        const stopped = conflictFiles(outcome);
        if (stopped) throw pausedError('merge.conflicts', stopped);
        return null;
      });
      return;
    }
    busy.setBusy(true);
    try {
      const r = await api.push(p);
      const text = r.upToDate
        ? translate('toast.push.upToDate')
        : r.newBranch
          ? translate('toast.push.newBranch', { branch: r.branch, commits: commitCount(r.commits) })
          : translate('toast.push.done', { branch: r.branch, commits: commitCount(r.commits) });
      setToast({ severity: 'success', text });
    } catch (e) {
      fail(e);
    } finally {
      await refreshFull(p);
      busy.setBusy(false);
    }
  };

  const doPullBranch = (name: string) =>
    name === current ? doPull() : act(translate('toast.branchFastForwarded', { branch: name }), async (p) => { await api.fastForwardBranch(p, name); });
  const doPushBranch = (name: string) =>
    name === current ? doPush() : act(translate('toast.branchPushed', { branch: name }), async (p) => { await api.pushBranch(p, name); });

  const startForcePush = async () => {
    const p = session.repoPath;
    if (!p) return;
    busy.setBusy(true);
    let plan: ForcePushPlan;
    try {
      const [pl, email] = await Promise.all([api.forcePushPlan(p), api.configGet(p, 'user.email').catch(() => null)]);
      plan = pl;
      setSelfEmail(email ?? null);
    } catch (e) {
      fail(e);
      busy.setBusy(false);
      return;
    }
    busy.setBusy(false);
    if (isReviewPlan(plan)) setForcePlan(plan);
    else await doPush();
  };

  const confirmForcePush = async (plan: ForcePushPlan) => {
    const p = session.repoPath;
    if (!p || !plan.remoteOid) return;
    setForcePlan(null);
    busy.setBusy(true);
    try {
      const report = await api.forcePush(p, plan.remoteOid);
      setToast({
        severity: 'success',
        text: translate('forcePush.done', { branch: report.remoteBranch, remote: report.remote, commits: commitCount(report.replaced) }),
        restore: report,
      });
    } catch (e) {
      fail(e);
    } finally {
      await refreshFull(p);
      busy.setBusy(false);
    }
  };

  const restoreForcePush = async (report: ForcePushReport) => {
    const p = session.repoPath;
    if (!p || !report.previousOid) return;
    busy.setBusy(true);
    try {
      await api.restoreRemoteBranch(p, {
        remote: report.remote,
        remoteBranch: report.remoteBranch,
        restoreOid: report.previousOid,
        expectedCurrentOid: report.newOid,
      });
      setToast({
        severity: 'success',
        text: translate('forcePush.restored', { remote: report.remote, branch: report.remoteBranch, oid: report.previousOid.slice(0, 7) }),
      });
    } catch (e) {
      fail(e);
    } finally {
      await refreshFull(p);
      busy.setBusy(false);
    }
  };

  const doCheckout = async (name: string) => {
    const p = session.repoPath;
    if (!p) return;
    busy.setBusy(true);
    busy.setCheckingOut(name);
    try {
      await api.checkout(p, name);
      resetForBranch();
      setToast({ severity: 'success', text: translate('toast.switched', { name }) });
    } catch (e) {
      const block = localChangesBlock(errorMessage(e));
      if (block) setBlocked({ kind: 'switch', refname: name, files: block.files });
      else fail(e);
    } finally {
      await refreshFull(p);
      busy.setBusy(false);
      busy.setCheckingOut(null);
    }
  };

  const resolveBlocked = async (choice: 'stash' | 'discard') => {
    const p = session.repoPath;
    const b = blocked;
    if (!p || !b) return;
    busy.setBusy(true);
    try {
      if (b.kind === 'switch') {
        if (choice === 'stash') {
          await api.stashPush(p, translate('switch.stashMsg', { name: b.refname }), true);
          await api.checkout(p, b.refname);
          resetForBranch();
          setToast({ severity: 'success', text: translate('switch.stashed', { name: b.refname }) });
        } else {
          await api.checkoutForce(p, b.refname);
          resetForBranch();
          setToast({ severity: 'success', text: translate('toast.switched', { name: b.refname }) });
        }
      } else if (choice === 'stash') {
        await api.stashPush(p, translate('pull.stashMsg'), true);
        try {
          await pullSteps(p);
        } catch (e) {
          setToast({ severity: 'error', text: `${errorMessage(e)} — ${translate('pull.stashSafe')}` });
          setBlocked(null);
          return;
        }
        try {
          await api.stashPop(p, 0);
          setToast({ severity: 'success', text: translate('pull.stashed') });
        } catch {
          setToast({ severity: 'warning', text: translate('pull.stashConflict') });
        }
      } else {
        await api.discardFiles(p, b.files);
        await pullSteps(p);
        setToast({ severity: 'success', text: translate('pull.discarded') });
      }
      setBlocked(null);
    } catch (e) {
      fail(e);
    } finally {
      await refreshFull(p);
      busy.setBusy(false);
    }
  };

  const stageAll = () => {
    if (unstagedPaths.length === 0) return Promise.resolve();
    const paths = unstagedPaths;
    return act(translate('toast.staged'), async (p) => { await api.stageFiles(p, paths); }, { scope: 'status' });
  };
  const unstageAll = () => {
    if (stagedPaths.length === 0) return Promise.resolve();
    const paths = stagedPaths;
    return act(translate('toast.unstaged'), async (p) => { await api.unstageFiles(p, paths); }, { scope: 'status' });
  };
  const commitDraft = () => {
    const message = session.draftRef.current.trim();
    if (stagedPaths.length === 0 || message === '') return Promise.resolve();
    return act(translate('toast.committed'), async (p) => {
      const point = await api.commit(p, message);
      session.setDraftMessage('');
      return point;
    });
  };
  const amendDraft = () => {
    const last = session.overview?.commits?.[0];
    const message = session.draftRef.current.trim() || (last?.message ?? last?.summary ?? '').trim();
    if (!last || message === '') return Promise.resolve();
    return act(translate('toast.amended'), async (p) => {
      const point = await api.amend(p, message);
      session.setDraftMessage('');
      return point;
    });
  };
  const stashAll = () => act(translate('toast.stashed'), (p) => api.stashPush(p, translate('stash.quickMsg'), true));
  const discardAll = async () => {
    const paths = [...new Set(files.map((f) => f.path))];
    if (paths.length === 0) return;
    const yes = await confirm({
      title: translate('changes.discardAllTitle'),
      message: translate('changes.discardAllConfirm', { n: paths.length }),
      warning: translate('changes.discardAllWarning'),
    });
    if (!yes) return;
    await act(translate('toast.discarded'), (p) => api.discardFiles(p, paths), { scope: 'status' });
  };

  const generateDraft = async () => {
    const p = session.repoPath;
    if (!p || stagedPaths.length === 0) return;
    const id = ++draftRequest.current;
    setGenMsgBusy(true);
    const ai = currentAiSelection(p);
    try {
      const message = await api.aiCommitMessage(p, stagedPaths, ai.provider, ai.bedrockRegion, ai.bedrockModel, ai.bedrockProfile);
      if (id === draftRequest.current) session.setDraftMessage(message);
    } catch (e) {
      if (id === draftRequest.current) fail(e);
    } finally {
      if (id === draftRequest.current) setGenMsgBusy(false);
    }
  };
  const cancelDraft = () => {
    draftRequest.current += 1;
    setGenMsgBusy(false);
  };

  // A merge into the checked-out branch answers no recovery point of its own: the HEAD read just before
  // it is one (the undo puts the branch back there, and refuses while the work tree has changes).
  const mergePoint = (before: string | null, label: string): RecoveryPoint | null =>
    before ? { label, action: { kind: 'restoreHead', oid: before, keep_changes: false }, undoable: true } : null;
  const mergeIntoCurrent = (name: string) =>
    act(translate('toast.merged', { name: current ?? '' }), async (p) => {
      const before = current ? await api.headOid(p).catch(() => null) : null;
      const stopped = conflictFiles(await api.merge(p, name));
      if (stopped) throw pausedError('merge.conflicts', stopped);
      return mergePoint(before, translate('toast.merged', { name: current ?? '' }));
    });
  // Into another branch the back end switches to the target before merging. Its tip is read from the
  // back end right before (never from a graph that may be stale); the undo switches to the target,
  // puts it back there and returns to where the user was. Switching first means the reset lands on the
  // target even if the user went back to a branch now pointing at the same commit.
  const mergeInto = (source: string, target: string) =>
    act(translate('toast.merged', { name: target }), async (p) => {
      const label = translate('toast.merged', { name: target });
      if (target === current) {
        const before = await api.headOid(p).catch(() => null);
        const stopped = conflictFiles(await api.mergeInto(p, target, source));
        if (stopped) throw pausedError('merge.conflicts', stopped);
        return mergePoint(before, label);
      }
      const before = await api.refOid(p, `refs/heads/${target}`).catch(() => null);
      const back = current ?? (await api.headOid(p).catch(() => null));
      const stopped = conflictFiles(await api.mergeInto(p, target, source));
      if (stopped) throw pausedError('merge.conflicts', stopped);
      if (!before || !back) return null;
      const steps: UndoAction[] = [
        { kind: 'checkoutRef', name: target },
        { kind: 'restoreHead', oid: before, keep_changes: false },
        { kind: 'checkoutRef', name: back },
      ];
      return { label, action: { kind: 'sequence', steps }, undoable: true };
    });
  const rebaseBranchOnto = (branch: string, onto: string) =>
    act(translate('toast.rebasedBranch', { source: branch, target: onto }), async (p) => {
      const [outcome, point] = await api.rebaseBranchOnto(p, branch, onto);
      const stopped = conflictFiles(outcome);
      if (stopped) throw pausedError('rebase.conflicts', stopped);
      return point;
    });
  const askDeleteBranch = async (name: string) => {
    const p = session.repoPath;
    if (!p) return;
    const merged = await api.branchMerged(p, name).catch(() => false);
    const yes = await confirm({
      title: translate('branch.deleteTitle'),
      message: translate('branch.deleteConfirm', { name }),
      warning: merged ? undefined : translate('branch.deleteUnmerged'),
    });
    if (!yes) return;
    await act(translate('toast.branchDeleted', { name }), async (q) => { await api.deleteBranch(q, name); });
  };
  const abortConflict = async () => {
    const c = session.conflict;
    if (!c) return;
    const op = translate(`conflict.op.${c.op}`);
    const yes = await confirm({
      title: translate('conflict.abortTitle'),
      message: translate('conflict.abortConfirm', { op }),
      warning: translate('conflict.abortWarning'),
      confirmLabel: translate('conflict.abortAction'),
    });
    if (!yes) return;
    await act(translate('conflict.aborted', { op }), async (p) => { await api.conflictAbort(p); });
  };

  // One identity for every action while the state shown below stays the same: the views that take
  // these skip a render when an unrelated answer arrives, and each call still runs this render's closure.
  const run = useStableFns({
    act, pushUndo, performUndo, askDeleteBranch, doFetch, doPull, doPush, doPullBranch, doPushBranch,
    startForcePush, confirmForcePush, restoreForcePush, doCheckout, resolveBlocked,
    stageAll, unstageAll, commitDraft, amendDraft, stashAll, discardAll,
    generateDraft, cancelDraft, mergeIntoCurrent, mergeInto, rebaseBranchOnto, abortConflict,
  });
  return useMemo(
    () => ({ ...run, forcePlan, setForcePlan, selfEmail, blocked, setBlocked, stagedPaths, unstagedPaths, genMsgBusy }),
    [run, forcePlan, selfEmail, blocked, stagedPaths, unstagedPaths, genMsgBusy],
  );
}

export type GitActions = ReturnType<typeof useGitActions>;
