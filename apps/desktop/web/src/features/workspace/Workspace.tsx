// The repository workspace: a branch list on the left, the action bar and the history in the centre
// (with the diff viewer or a commit's detail over it), and the staging panel on the right.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Divider from '@mui/material/Divider';
import IconButton from '@mui/material/IconButton';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { alpha } from '@mui/material/styles';
import { useState, type ReactNode } from 'react';
import type { RepoRef } from '../../api/records';
import { shortcutText } from '../../app/shortcuts';
import { translate } from '../../i18n/i18n';
import { PANE_WIDTHS } from '../../settings/keys';
import type { GraphDensity } from '../../settings/settings';
import { BranchIcon, FetchIcon, ForceIcon, PullIcon, PushIcon, StashIcon, TagIcon, UndoIcon } from '../../ui/icons';
import { optionProps } from '../../ui/rowKeys';
import { useResizablePane } from '../../ui/useResizablePane';
import { displayLabel, type GitActions } from '../actions/useGitActions';
import type { RepoSession } from '../session/useRepoSession';
import { HistoryView } from '../history/HistoryView';


// The history's own columns (graph, subject, id, author, date) need about this much to stay readable.
const CENTRE_MIN_WIDTH = 420;

function PaneEdge({ side, onMouseDown, onDoubleClick }: { side: 'left' | 'right'; onMouseDown: (e: React.MouseEvent) => void; onDoubleClick: () => void }) {
  return (
    <Box
      onMouseDown={onMouseDown}
      onDoubleClick={onDoubleClick}
      role="separator"
      aria-orientation="vertical"
      sx={{
        position: 'absolute', top: 0, bottom: 0, [side]: -3, width: 6, cursor: 'col-resize', zIndex: 2,
        '&:hover': { background: (t) => `linear-gradient(90deg, transparent 2px, ${t.palette.primary.main} 2px, ${t.palette.primary.main} 4px, transparent 4px)` },
      }}
    />
  );
}

function SectionTitle({ children, right }: { children: ReactNode; right?: ReactNode }) {
  return (
    <Box sx={{ display: 'flex', alignItems: 'center', px: 1.5, pt: 1.5, pb: 0.5, gap: 1 }}>
      <Typography variant="overline" sx={{ flex: 1, fontWeight: 700, letterSpacing: '0.08em', color: 'text.secondary', lineHeight: 1.6, fontSize: '0.66rem' }}>
        {children}
      </Typography>
      {right}
    </Box>
  );
}

function BranchList({ refs, current, busy, onCheckout }: { refs: RepoRef[]; current: string | null; busy: boolean; onCheckout: (name: string) => void }) {
  const locals = refs.filter((r) => r.kind === 'local_branch');
  const short = (r: RepoRef) => r.name.replace(/^refs\/heads\//, '');
  return (
    <Box role="listbox" aria-label={translate('workspace.localBranches')} sx={{ px: 0.75 }}>
      {locals.map((r) => {
        const name = short(r);
        const isCurrent = name === current;
        return (
          <Box
            key={r.name}
            {...optionProps(() => { if (!isCurrent && !busy) onCheckout(name); }, isCurrent)}
            data-testid={`branch-${name}`}
            sx={{
              display: 'flex', alignItems: 'center', gap: 1, px: 1, py: 0.6, borderRadius: 1, cursor: 'pointer', fontSize: '0.8rem',
              bgcolor: isCurrent ? (t) => alpha(t.palette.primary.main, 0.12) : undefined,
              color: isCurrent ? 'primary.main' : 'text.primary',
              '&:hover': { bgcolor: 'action.hover' },
              '&:focus-visible': { outline: '2px solid', outlineColor: 'primary.main', outlineOffset: '-2px' },
            }}
          >
            <BranchIcon sx={{ fontSize: 15, opacity: 0.8 }} />
            <Box component="span" sx={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', fontWeight: isCurrent ? 700 : 500 }}>{name}</Box>
            {(r.ahead ?? 0) > 0 && <Typography variant="caption" sx={{ color: 'success.main', fontWeight: 700 }}>↑{r.ahead}</Typography>}
            {(r.behind ?? 0) > 0 && <Typography variant="caption" sx={{ color: 'warning.main', fontWeight: 700 }}>↓{r.behind}</Typography>}
          </Box>
        );
      })}
    </Box>
  );
}

function ToolButton({ label, hint, shortcut, icon, onClick, disabled, testId }: { label: string; hint?: string; shortcut?: string; icon: ReactNode; onClick: () => void; disabled?: boolean; testId?: string }) {
  const tip = hint ?? label;
  return (
    <Tooltip title={shortcut ? `${tip}  ${shortcut}` : tip}>
      <span>
        <Button size="small" color="inherit" startIcon={icon} onClick={onClick} disabled={disabled} data-testid={testId} sx={{ px: 1.25, fontWeight: 600, color: 'text.secondary', '& .MuiButton-startIcon': { mr: 0.6 } }}>
          {label}
        </Button>
      </span>
    </Tooltip>
  );
}

export interface WorkspaceProps {
  session: RepoSession;
  actions: GitActions;
  busy: boolean;
  drawerPinned: boolean;
  stagingPinned: boolean;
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
}

export type AdminDialog = 'remotes' | 'worktrees' | 'submodules' | 'lfs' | 'gitignore' | 'trust';
const ADMIN_ITEMS: [AdminDialog, string][] = [
  ['remotes', 'cmd.remotes'], ['worktrees', 'cmd.worktrees'], ['submodules', 'cmd.submodules'],
  ['lfs', 'cmd.lfs'], ['gitignore', 'cmd.gitignore'], ['trust', 'cmd.trustRepo'],
];

export function Workspace({ session, actions, busy, drawerPinned, onNewBranch, onNewTag, conflictBanner, density, setDensity, stagingPanel, centreOverlay, onOpenCommit, onAdmin }: WorkspaceProps) {
  const drawer = useResizablePane({ key: PANE_WIDTHS.drawer.key, initial: 244, min: 200, max: 620, grow: 'right' });
  const [more, setMore] = useState<HTMLElement | null>(null);
  const graph = session.graph!;
  const status = session.overview?.status;
  const current = status?.branch ?? null;
  const files = status?.files ?? [];
  const headOid = graph.commits[0]?.oid;
  const undoTop = session.undoStack.at(-1);

  return (
    <Box sx={{ flex: 1, minWidth: 0, minHeight: 0, display: 'flex' }} data-testid="workspace">
      {drawerPinned && (
        <Box component="aside" sx={{ position: 'relative', width: drawer.width, flexShrink: 1, minWidth: 160, borderRight: 1, borderColor: 'divider', overflowY: 'auto', overflowX: 'hidden' }} data-testid="drawer">
          <SectionTitle>{translate('workspace.localBranches')}</SectionTitle>
          <BranchList refs={graph.refs} current={current} busy={busy} onCheckout={(n) => void actions.doCheckout(n)} />
          <PaneEdge side="right" onMouseDown={drawer.startResize} onDoubleClick={drawer.reset} />
        </Box>
      )}
      {/* the side panes give way first, so a small window keeps a usable history */}
      <Box component="main" sx={{ flex: 1, minWidth: CENTRE_MIN_WIDTH, overflow: 'hidden', display: 'flex', flexDirection: 'column' }}>
        {conflictBanner}
        <Box role="toolbar" aria-label={translate('workspace.actions')} sx={{ display: 'flex', alignItems: 'center', gap: 0.25, px: 1, py: 0.5, borderBottom: 1, borderColor: 'divider', flexWrap: 'wrap' }}>
          <ToolButton testId="act-fetch" label={translate('actions.fetch')} shortcut={shortcutText('fetch')} icon={<FetchIcon />} onClick={() => void actions.doFetch()} disabled={busy} />
          <ToolButton testId="act-pull" label={translate('actions.pull')} shortcut={shortcutText('pull')} icon={<PullIcon />} onClick={() => void actions.doPull()} disabled={busy} />
          <ToolButton testId="act-push" label={translate('actions.push')} shortcut={shortcutText('push')} icon={<PushIcon />} onClick={() => void actions.doPush()} disabled={busy} />
          <Divider orientation="vertical" flexItem sx={{ mx: 0.5, my: 0.75 }} />
          <ToolButton testId="act-branch" label={translate('cmd.newBranch')} shortcut={shortcutText('newBranch')} icon={<BranchIcon />} onClick={onNewBranch} disabled={busy} />
          <ToolButton testId="act-stash" label={translate('actions.stash')} icon={<StashIcon />} onClick={() => void actions.stashAll()} disabled={busy || files.length === 0} />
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
          <Menu anchorEl={more} open={more !== null} onClose={() => setMore(null)}>
            <MenuItem data-testid="act-force" disabled={busy || !current} onClick={() => { setMore(null); void actions.startForcePush(); }}>
              <ForceIcon sx={{ mr: 1, fontSize: 16 }} />{translate('cmd.forcePush')}
            </MenuItem>
            <MenuItem disabled={busy || !headOid} onClick={() => { setMore(null); if (headOid) onNewTag(headOid); }}>
              <TagIcon sx={{ mr: 1, fontSize: 16 }} />{translate('workspace.tagHead')}
            </MenuItem>
            <MenuItem disabled={busy || files.length === 0} onClick={() => { setMore(null); void actions.discardAll(); }}>
              {translate('cmd.discardAll')}
            </MenuItem>
            {onAdmin && <Divider />}
            {onAdmin && ADMIN_ITEMS.map(([id, key]) => (
              <MenuItem key={id} data-testid={`act-admin-${id}`} onClick={() => { setMore(null); onAdmin(id); }}>
                {translate(key)}
              </MenuItem>
            ))}
          </Menu>
        </Box>
        <Box sx={{ position: 'relative', flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column' }}>
          <HistoryView session={session} actions={actions} busy={busy} density={density} onDensityChange={setDensity} onCreateTag={onNewTag} onOpenCommit={onOpenCommit} />
          {centreOverlay}
        </Box>
      </Box>
      {stagingPanel}
    </Box>
  );
}

export function ConflictBanner({ op, n, onAbort }: { op: string; n: number; onAbort: () => void }) {
  return (
    <Alert severity="warning" square action={<Button color="inherit" size="small" onClick={onAbort}>{translate('conflict.abort', { op })}</Button>} sx={{ borderBottom: 1, borderColor: 'divider' }} data-testid="conflict-banner">
      {translate('workspace.conflictBanner', { op, n })}
    </Alert>
  );
}
