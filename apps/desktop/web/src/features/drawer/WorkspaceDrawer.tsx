// The branch drawer wired to the repository session and the git actions.
import { memo, useContext, useMemo } from 'react';
import * as api from '../../api/operations';
import { translate } from '../../i18n/i18n';
import { useConfirm } from '../../ui/Confirm';
import type { GitActions } from '../actions/useGitActions';
import { NO_GRAPH, type RepoSession } from '../session/useRepoSession';
import { BranchDrawer } from './BranchDrawer';
import { PullModeContext } from '../pulls/PullMode';

export interface WorkspaceDrawerProps {
  session: RepoSession;
  actions: GitActions;
  busy: boolean;
  pinned: boolean;
  onTogglePinned: () => void;
  onNewBranch: () => void;
  onRenameBranch?: (name: string) => void;
  onUndoCommits?: () => void;
  onCompare?: (name: string) => void;
}

export const WorkspaceDrawer = memo(function WorkspaceDrawer({ session, actions, busy, pinned, onTogglePinned, onNewBranch, onRenameBranch, onUndoCommits, onCompare }: WorkspaceDrawerProps) {
  const confirm = useConfirm();
  const forge = useContext(PullModeContext);
  const hasForge = !!forge?.forgeRepo;
  // no graph yet while an opening's frame is built: no branches to list
  const graph = session.graph ?? NO_GRAPH;
  const current = session.overview?.status.branch ?? null;
  const hidden = useMemo(() => new Set(session.view.hiddenBranches), [session.view.hiddenBranches]);
  const hasRemote = session.remoteCount > 0 || graph.refs.some((r) => r.kind === 'remote_branch');
  return (
    <BranchDrawer
      graph={graph}
      currentBranch={current}
      hiddenBranches={hidden}
      busy={busy}
      currentPath={session.repoPath!}
      hasForge={hasForge}
      prMode={forge?.prMode ?? false}
      onTogglePulls={forge?.togglePulls}
      openPulls={forge?.openPulls}
      mergedBranches={forge?.mergedForgeBranches}
      prForBranch={forge?.prForBranch}
      onOpenPr={forge?.openPr}
      onCreatePr={hasForge ? forge?.createPr : undefined}
      hasRemote={hasRemote}
      onCheckout={(n) => void actions.doCheckout(n)}
      onPull={(n) => void actions.doPullBranch(n)}
      onPush={(n) => void actions.doPushBranch(n)}
      onNewBranch={onNewBranch}
      onToggleBranch={(n) => session.setView((v) => ({ ...v, hiddenBranches: v.hiddenBranches.includes(n) ? v.hiddenBranches.filter((x) => x !== n) : [...v.hiddenBranches, n] }))}
      onShowAllBranches={() => session.setView((v) => ({ ...v, hiddenBranches: [] }))}
      onMergeIntoCurrent={(n) => void actions.mergeIntoCurrent(n)}
      onMergeCurrentInto={(n) => void actions.mergeInto(current ?? 'HEAD', n)}
      onRenameBranch={onRenameBranch}
      onUndoCommits={onUndoCommits}
      onCompare={onCompare}
      onDeleteBranch={(n) => void actions.askDeleteBranch(n)}
      onMergePreviewInto={(target, source) => api.mergePreviewInto(session.repoPath!, target, source)}
      onMergeBranches={(s, t) => void actions.mergeInto(s, t)}
      onRebaseBranchOnto={(b, o) => void actions.rebaseBranchOnto(b, o)}
      onForcePush={() => void actions.startForcePush()}
      onPushTag={(n) => void actions.act(translate('tag.pushed', { name: n }), async (p) => { await api.pushTag(p, n); })}
      onDeleteTag={async (n) => {
        const yes = await confirm({ title: translate('tag.deleteTitle'), message: translate('tag.deleteConfirm', { name: n }) });
        if (yes) await actions.act(translate('tag.deleted', { name: n }), async (p) => { await api.deleteTag(p, n); });
      }}
      pinned={pinned}
      onTogglePinned={onTogglePinned}
    />
  );
});
