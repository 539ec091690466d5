// The repository workspace: a branch list on the left, the action bar and the history in the centre
// (with the diff viewer or a commit's detail over it), and the staging panel on the right.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Divider from '@mui/material/Divider';
import IconButton from '@mui/material/IconButton';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import Tooltip from '@mui/material/Tooltip';
import { useCallback, useContext, useState, type ReactNode } from 'react';
import { shortcutText } from '../../app/shortcuts';
import { translate } from '../../i18n/i18n';
import type { GraphDensity } from '../../settings/settings';
import { BranchIcon, ForceIcon, StashIcon, TagIcon, TrashIcon, UndoIcon } from '../../ui/icons';
import { displayLabel, type GitActions } from '../actions/useGitActions';
import type { RepoSession } from '../session/useRepoSession';
import { HistoryView } from '../history/HistoryView';
import { WorkspaceDrawer } from '../drawer/WorkspaceDrawer';
import { compactBar, COMPACT_LABEL } from '../../ui/compact';
import { useOps } from '../../ui/opsEntries';
import { Tip } from '../../ui/Tip';
import { PullModeContext, PullsButton } from '../pulls/PullMode';

// The history's own columns (graph, subject, id, author, date) need about this much to stay readable.
const CENTRE_MIN_WIDTH = 420;
// Below this the action bar shows its buttons as icons (named by their tooltips), so it keeps one line.
const BAR_COMPACT_BELOW = 520;

function ToolButton({ label, hint, shortcut, icon, onClick, disabled, testId }: { label: string; hint?: string; shortcut?: string; icon: ReactNode; onClick: () => void; disabled?: boolean; testId?: string }) {
  const tip = hint ?? label;
  return (
    <Tip title={shortcut ? `${tip}  ${shortcut}` : tip}>
      <span>
        <Button size="small" color="inherit" startIcon={icon} onClick={onClick} disabled={disabled} data-testid={testId} sx={{ px: 1.25, fontWeight: 600, color: 'text.secondary', '& .MuiButton-startIcon': { mr: 0.6 } }}>
          <span className={COMPACT_LABEL}>{label}</span>
        </Button>
      </span>
    </Tip>
  );
}

export interface WorkspaceProps {
  session: RepoSession;
  actions: GitActions;
  busy: boolean;
  drawerPinned: boolean;
  onToggleDrawer: () => void;
  onNewBranch: () => void;
  onNewTag: (target: string) => void;
  conflictBanner: ReactNode;
  density: GraphDensity;
  setDensity: (d: GraphDensity) => void;
  /** the staging panel (right column) */
  stagingPanel?: ReactNode;
  /** a view over the history (diff viewer, commit detail) */
  centreOverlay?: ReactNode;
  onOpenCommit?: (oid: string) => void;
  /** Opens one of the repository administration dialogs. */
  onAdmin?: (dialog: AdminDialog) => void;
  /** Built but not shown yet (an opening's frame while its graph is on its way): it is not the workspace yet. */
  hidden?: boolean;
}

export type AdminDialog = 'remotes' | 'worktrees' | 'submodules' | 'lfs' | 'gitignore' | 'trust';
const ADMIN_ITEMS: [AdminDialog, string][] = [
  ['remotes', 'cmd.remotes'], ['worktrees', 'cmd.worktrees'], ['submodules', 'cmd.submodules'],
  ['lfs', 'cmd.lfs'], ['gitignore', 'cmd.gitignore'], ['trust', 'cmd.trustRepo'],
];

export function Workspace({ session, actions, busy, drawerPinned, onToggleDrawer, onNewBranch, onNewTag, conflictBanner, density, setDensity, stagingPanel, centreOverlay, onOpenCommit, onAdmin, hidden = false }: WorkspaceProps) {
  const [more, setMore] = useState<HTMLElement | null>(null);
  const ops = useOps();
  const pulls = useContext(PullModeContext);
  const status = session.overview?.status;
  const current = status?.branch ?? null;
  const files = status?.files ?? [];
  // HEAD itself: the graph lists every branch, so its first commit may be another branch's newer tip
  const headOid = session.overview?.commits[0]?.oid;
  const undoTop = session.undoStack.at(-1);
  const setPrMode = pulls?.setPrMode;
  const openCompare = ops?.openCompare;
  const onCompare = useCallback((name: string) => {
    setPrMode?.(false);
    openCompare?.(name);
  }, [setPrMode, openCompare]);
  const onAddRemote = useCallback(() => onAdmin?.('remotes'), [onAdmin]);

  return (
    <Box sx={{ flex: 1, minWidth: 0, minHeight: 0, display: 'flex' }} data-testid={hidden ? undefined : 'workspace'} aria-hidden={hidden || undefined}>
      <WorkspaceDrawer
        session={session}
        actions={actions}
        busy={busy}
        pinned={drawerPinned}
        onTogglePinned={onToggleDrawer}
        onNewBranch={onNewBranch}
        onRenameBranch={ops?.openRename}
        onUndoCommits={ops?.openUncommit ?? undefined}
        onCompare={ops ? onCompare : undefined}
      />
      {/* the side panes give way first, so a small window keeps a usable history */}
      <Box component="main" sx={{ flex: 1, minWidth: CENTRE_MIN_WIDTH, overflow: 'hidden', display: 'flex', flexDirection: 'column' }}>
        {conflictBanner}
        <Box role="toolbar" aria-label={translate('workspace.actions')} sx={{ display: 'flex', alignItems: 'center', gap: 0.25, px: 1, py: 0.5, borderBottom: 1, borderColor: 'divider', flexShrink: 0, ...compactBar(BAR_COMPACT_BELOW) }}>
          <ToolButton testId="act-branch" label={translate('cmd.newBranch')} shortcut={shortcutText('newBranch')} icon={<BranchIcon />} onClick={onNewBranch} disabled={busy} />
          <ToolButton testId="act-stash" label={translate('actions.stash')} icon={<StashIcon />} onClick={() => void actions.stashAll()} disabled={busy || files.length === 0} />
          <PullsButton />
          <Box sx={{ flex: 1 }} />
          <ToolButton
            testId="act-undo"
            label={translate('undo.action')}
            hint={undoTop ? `${translate('cmd.undo')}: ${displayLabel(undoTop)}` : undefined}
            shortcut={shortcutText('undo')}
            icon={<UndoIcon />}
            onClick={() => void actions.performUndo()}
            disabled={busy || !undoTop}
          />
          <Tooltip title={translate('workspace.moreActions')}>
            <IconButton size="small" aria-label={translate('workspace.moreActions')} onClick={(e) => setMore(e.currentTarget)} data-testid="act-more">⋯</IconButton>
          </Tooltip>
          <Menu anchorEl={more} open={more !== null} onClose={() => setMore(null)} slotProps={{ list: { dense: true } }}>
            <MenuItem data-testid="act-force" disabled={busy || !current} onClick={() => { setMore(null); void actions.startForcePush(); }}>
              <ForceIcon sx={{ mr: 1, fontSize: 16 }} />{translate('cmd.forcePush')}
            </MenuItem>
            <MenuItem disabled={busy || !headOid} onClick={() => { setMore(null); if (headOid) onNewTag(headOid); }}>
              <TagIcon sx={{ mr: 1, fontSize: 16 }} />{translate('workspace.tagHead')}
            </MenuItem>
            <MenuItem disabled={busy || files.length === 0} onClick={() => { setMore(null); void actions.discardAll(); }}>
              <TrashIcon sx={{ mr: 1, fontSize: 16 }} />{translate('cmd.discardAll')}
            </MenuItem>
            {onAdmin && <Divider />}
            {onAdmin && ADMIN_ITEMS.map(([id, key]) => (
              <MenuItem key={id} data-testid={`act-admin-${id}`} onClick={() => { setMore(null); onAdmin(id); }}>
                {translate(key)}
              </MenuItem>
            ))}
            {ops && <Divider />}
            {ops ? ops.moreMenuItems(() => setMore(null)) : null}
          </Menu>
        </Box>
        <Box sx={{ position: 'relative', flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column' }}>
          <HistoryView
            session={session}
            actions={actions}
            busy={busy}
            density={density}
            onDensityChange={setDensity}
            onCreateTag={onNewTag}
            onOpenCommit={onOpenCommit}
            onAddRemote={onAdmin ? onAddRemote : undefined}
          />
          {centreOverlay}
        </Box>
      </Box>
      {stagingPanel}
    </Box>
  );
}
