// The left column of the workspace: local branches, remote branches and tags as folder trees with every
// branch operation (switch, push and pull chips, hide, context menu, drag one branch onto another), the
// open pull requests when a hosting service is known, pinned at a resizable width or folded to a rail.
import Box from '@mui/material/Box';
import Divider from '@mui/material/Divider';
import IconButton from '@mui/material/IconButton';
import InputBase from '@mui/material/InputBase';
import MenuItem from '@mui/material/MenuItem';
import Typography from '@mui/material/Typography';
import { alpha } from '@mui/material/styles';
import { memo, useEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent, type MouseEvent, type ReactNode } from 'react';
import type { MergePreview, RepoGraph, RepoRef } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { branchTreeKey, PANE_WIDTHS, TOGGLES } from '../../settings/keys';
import { usePersistentToggle } from '../../settings/usePersistentState';
import { MONO_STACK } from '../../theme/tokens';
import {
  ArrowRightIcon, BranchIcon, CheckIcon, ChevronDownIcon, CloseIcon, CloudIcon, EyeIcon, EyeOffIcon, FilterIcon,
  FolderIcon, PlusIcon, PullIcon, PullRequestIcon, PushIcon, TagIcon, TrashIcon,
} from '../../ui/icons';
import { activateOnEnter, focusRing, moveRowFocus } from '../../ui/rowKeys';
import { useResizablePane } from '../../ui/useResizablePane';
import { LazyMenu } from '../../ui/MountOnOpen';
import { Tip } from '../../ui/Tip';
import { VirtualRows } from '../../ui/VirtualRows';
import { nameColor } from '../graph/rules';
import {
  branchChips, branchMenu, buildTree, filterTree, isTrunkLabel, NESTED_LIMIT, readExpanded, remoteLocalName, visibleRows,
  type Chip, type MenuItemId, type TreeLeaf, type TreeRow,
} from './rules';

export interface OpenPull {
  number: number;
  title: string;
  author: string;
  draft: boolean;
}

export interface BranchDrawerProps {
  graph: RepoGraph;
  currentBranch: string | null;
  hiddenBranches: ReadonlySet<string>;
  busy: boolean;
  currentPath: string;
  hasForge: boolean;
  hasRemote: boolean;
  prMode?: boolean;
  onTogglePulls?: () => void;
  openPulls?: OpenPull[];
  onCheckout: (name: string) => void;
  onPull?: (name: string) => void;
  onPush?: (name: string) => void;
  mergedBranches?: ReadonlySet<string>;
  onNewBranch: () => void;
  onToggleBranch: (name: string) => void;
  onShowAllBranches: () => void;
  onMergeIntoCurrent: (name: string) => void;
  onMergeCurrentInto: (name: string) => void;
  onRenameBranch?: (name: string) => void;
  onUndoCommits?: () => void;
  onDeleteBranch: (name: string) => void;
  onCreatePr?: (name: string) => void;
  onCompare?: (name: string) => void;
  prForBranch?: (name: string) => number | null;
  onOpenPr?: (n: number) => void;
  onMergePreviewInto: (target: string, source: string) => Promise<MergePreview>;
  onMergeBranches: (source: string, target: string) => void;
  onRebaseBranchOnto: (branch: string, onto: string) => void;
  onForcePush?: () => void;
  onPushTag: (name: string) => void;
  onDeleteTag: (name: string) => void;
  pinned: boolean;
  onTogglePinned: () => void;
}

const ROW_H = 24;
const RAIL = 52;
const COPIED_MS = 2500;
const indent = (depth: number) => `calc(${0.25 * 8}px + ${depth * 1.25 * 8}px)`;

/** Open folder paths, one set for the three trees, remembered per repository. */
function useExpanded(path: string, current: string | null) {
  const key = branchTreeKey(path);
  const read = () => new Set(readExpanded(safeRead(key), current));
  const [state, setState] = useState(() => ({ path, set: read() }));
  let set = state.set;
  if (state.path !== path) {
    set = read();
    setState({ path, set });
  }
  const toggle = (folder: string) => {
    const next = new Set(set);
    if (next.has(folder)) next.delete(folder);
    else next.add(folder);
    setState({ path, set: next });
    try {
      localStorage.setItem(key, JSON.stringify([...next]));
    } catch {
      // storage full or unavailable: the folders stay open for this session only
    }
  };
  return [set, toggle] as const;
}

function safeRead(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

// ---- rows ------------------------------------------------------------------------------------------

interface RowActions {
  toggleFolder: (path: string) => void;
  checkout: (name: string) => void;
  remoteCheckout: (name: string) => void;
  toggleHidden: (name: string) => void;
  push: (name: string) => void;
  pull: (name: string) => void;
  openPr: (n: number) => void;
  openMenu: (name: string, x: number, y: number) => void;
  openRemoteMenu: (name: string, x: number, y: number) => void;
  pushTag: (name: string) => void;
  deleteTag: (name: string) => void;
  dragStart: (name: string) => void;
  dragEnd: () => void;
  dragEnter: (name: string) => void;
  drop: (name: string, x: number, y: number) => void;
}

const rowSx = (depth: number) => ({
  position: 'relative', display: 'flex', alignItems: 'center', gap: 0.5, height: ROW_H, boxSizing: 'border-box',
  pl: indent(depth), pr: 0.75, fontSize: '0.8rem', cursor: 'default', userSelect: 'none', borderRadius: 1,
  '&:hover, &:focus-within': { bgcolor: 'action.hover', '& .reveal': { visibility: 'visible' } },
  ...focusRing,
}) as const;

const revealSx = { visibility: 'hidden', p: 0.25, '&:focus-visible': { visibility: 'visible' } } as const;

function treeKeys(e: KeyboardEvent<HTMLElement>) {
  moveRowFocus(e, (e.currentTarget as HTMLElement).closest('[role="tree"]') as HTMLElement | null);
}

function FolderRow({ row, actions }: { row: TreeRow; actions: React.MutableRefObject<RowActions> }) {
  const node = row.node as Extract<TreeRow['node'], { kind: 'folder' }>;
  const toggle = () => actions.current.toggleFolder(node.path);
  return (
    <Box
      role="treeitem"
      tabIndex={0}
      aria-expanded={row.open}
      aria-level={row.depth + 1}
      data-testid={`folder-${node.path}`}
      onClick={toggle}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === ' ' || (e.key === 'ArrowRight' && !row.open) || (e.key === 'ArrowLeft' && row.open)) {
          e.preventDefault();
          toggle();
        } else treeKeys(e);
      }}
      sx={{ ...rowSx(row.depth), cursor: 'pointer' }}
    >
      <ChevronDownIcon sx={{ fontSize: 13, opacity: 0.7, transform: row.open ? undefined : 'rotate(-90deg)', transition: 'transform 120ms' }} />
      <FolderIcon sx={{ fontSize: 14, opacity: 0.7 }} />
      <Box component="span" sx={{ fontWeight: 700, flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{node.name}</Box>
      <CountChip n={node.count} />
    </Box>
  );
}

function CountChip({ n }: { n: number }) {
  return (
    <Box component="span" sx={{ fontSize: 10.5, fontWeight: 700, lineHeight: '16px', px: 0.75, borderRadius: 8, bgcolor: 'action.selected', color: 'text.secondary' }}>{n}</Box>
  );
}

/** A text chip (`shrink`) is cut with an ellipsis past a few characters, so a long translation leaves the branch name room. */
function StatusChip({ children, color, hint, onClick, outlined, testId, shrink }: { children: ReactNode; color: 'primary' | 'warning' | 'success' | 'info' | 'secondary'; hint: string; onClick?: () => void; outlined?: boolean; testId: string; shrink?: boolean }) {
  return (
    <Tip title={hint} disableInteractive>
      <Box
        component="span"
        data-testid={testId}
        aria-label={hint}
        role={onClick ? 'button' : undefined}
        tabIndex={onClick ? 0 : undefined}
        onClick={onClick ? (e: MouseEvent) => { e.stopPropagation(); onClick(); } : undefined}
        onKeyDown={onClick ? activateOnEnter(onClick) : undefined}
        onDoubleClick={(e: MouseEvent) => e.stopPropagation()}
        sx={{
          display: 'inline-flex', alignItems: 'center', gap: 0.25, height: 18, px: 0.6, borderRadius: 9, fontSize: 10.5, fontWeight: 700, flexShrink: 0, maxWidth: shrink ? '5em' : undefined,
          color: `${color}.main`, border: '1px solid', borderColor: (t) => alpha(t.palette[color].main, outlined ? 0.7 : 0.35),
          bgcolor: (t) => (outlined ? 'transparent' : alpha(t.palette[color].main, 0.12)),
          cursor: onClick ? 'pointer' : 'default', '&:hover': onClick ? { bgcolor: (t) => alpha(t.palette[color].main, 0.22) } : undefined, ...focusRing,
        }}
      >
        {shrink ? <Box component="span" sx={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{children}</Box> : children}
      </Box>
    </Tip>
  );
}

function chipView(c: Chip, name: string, a: RowActions) {
  switch (c.kind) {
    case 'merged':
      return <StatusChip key="merged" testId="chip-merged" color="success" shrink hint={translate('branch.mergedHint')}>{translate('branch.merged')}</StatusChip>;
    case 'pr':
      return <StatusChip key="pr" testId="chip-pr" color="secondary" shrink hint={translate('branch.inPrHint', { n: c.number })} onClick={() => a.openPr(c.number)}>{translate('branch.inPr')}</StatusChip>;
    case 'new':
      return <StatusChip key="new" testId="chip-new" color="info" shrink hint={translate('branch.unpublishedHint')}>{translate('branch.unpublished')}</StatusChip>;
    case 'gone':
      return <StatusChip key="gone" testId="chip-gone" color="warning" hint={translate('branch.upstreamGone', { upstream: c.upstream })}>⚠</StatusChip>;
    case 'push': {
      const hint = c.clickable
        ? translate('branch.push.click', { n: c.n, upstream: c.upstream })
        : translate(c.n === 1 ? 'branch.push.one' : 'branch.push.many', { n: c.n, upstream: c.upstream });
      return <StatusChip key="push" testId="chip-push" color="primary" hint={hint} onClick={c.clickable ? () => a.push(name) : undefined}><PushIcon sx={{ fontSize: 11 }} />{c.n}</StatusChip>;
    }
    case 'pull': {
      const hint = c.diverged
        ? translate('branch.pull.diverged', { n: c.n, upstream: c.upstream })
        : c.clickable
          ? translate('branch.pull.click', { n: c.n, upstream: c.upstream })
          : translate(c.n === 1 ? 'branch.pull.one' : 'branch.pull.many', { n: c.n, upstream: c.upstream });
      return <StatusChip key="pull" testId={c.diverged ? 'chip-diverged' : 'chip-pull'} outlined color={c.diverged ? 'warning' : 'primary'} hint={hint} onClick={c.clickable ? () => a.pull(name) : undefined}><PullIcon sx={{ fontSize: 11 }} />{c.n}</StatusChip>;
    }
    case 'upToDate':
      return (
        <Tip key="ok" title={translate('branch.upToDate', { upstream: c.upstream })} disableInteractive>
          <CheckIcon data-testid="chip-uptodate" aria-label={translate('branch.upToDate', { upstream: c.upstream })} aria-hidden={false} sx={{ fontSize: 14, color: 'success.main', flexShrink: 0 }} />
        </Tip>
      );
  }
}

interface BranchRowProps {
  leaf: TreeLeaf;
  depth: number;
  current: boolean;
  hidden: boolean;
  busy: boolean;
  chips: Chip[];
  dragSource: boolean;
  dropTarget: boolean;
  preview: MergePreview | null | undefined;
  actions: React.MutableRefObject<RowActions>;
}

const BranchRow = memo(function BranchRow({ leaf, depth, current, hidden, busy, chips, dragSource, dropTarget, preview, actions }: BranchRowProps) {
  const { name, label } = leaf;
  const a = () => actions.current;
  const menuAtRow = (el: HTMLElement) => {
    const r = el.getBoundingClientRect();
    a().openMenu(name, r.left + 24, r.bottom);
  };
  const color = nameColor(name);
  return (
    <Box
      role="treeitem"
      tabIndex={0}
      aria-level={depth + 1}
      aria-selected={current}
      data-testid={`branch-${name}`}
      data-branch={name}
      draggable={!busy}
      onDragStart={(e: DragEvent) => {
        e.dataTransfer.setData('text/plain', name);
        e.dataTransfer.effectAllowed = 'move';
        a().dragStart(name);
      }}
      onDragEnd={() => a().dragEnd()}
      onDragEnter={(e: DragEvent) => {
        e.preventDefault();
        a().dragEnter(name);
      }}
      onDragOver={(e: DragEvent) => {
        if (!dragSource) {
          e.preventDefault();
          e.dataTransfer.dropEffect = 'move';
        }
      }}
      onDrop={(e: DragEvent) => {
        e.preventDefault();
        a().drop(name, e.clientX, e.clientY);
      }}
      onDoubleClick={(e: MouseEvent) => {
        if ((e.target as HTMLElement).closest('button')) return;
        if (!current && !busy) a().checkout(name);
      }}
      onContextMenu={(e: MouseEvent) => {
        e.preventDefault();
        a().openMenu(name, e.clientX, e.clientY);
      }}
      onKeyDown={(e) => {
        if (e.target !== e.currentTarget) return;
        if (e.key === 'Enter') {
          e.preventDefault();
          if (!current && !busy) a().checkout(name);
        } else if (e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey)) {
          e.preventDefault();
          menuAtRow(e.currentTarget);
        } else treeKeys(e);
      }}
      sx={{
        ...rowSx(depth),
        opacity: dragSource ? 0.4 : 1,
        cursor: dragSource ? 'grabbing' : 'default',
        bgcolor: dropTarget ? 'action.hover' : current ? (t) => alpha(t.palette.primary.main, 0.1) : undefined,
        outline: dropTarget ? '2px dashed' : undefined,
        outlineColor: dropTarget ? 'primary.main' : undefined,
        outlineOffset: '-2px',
      }}
    >
      <Tip title={translate(hidden ? 'branch.show' : 'branch.hide')} disableInteractive>
        <IconButton
          size="small"
          aria-label={translate(hidden ? 'branch.show' : 'branch.hide')}
          data-testid="hide-toggle"
          onClick={(e) => { e.stopPropagation(); a().toggleHidden(name); }}
          sx={{ p: 0.25, color: hidden ? 'text.disabled' : color, opacity: hidden ? 0.5 : 1 }}
        >
          {hidden ? <EyeOffIcon sx={{ fontSize: 14 }} /> : <EyeIcon sx={{ fontSize: 14 }} />}
        </IconButton>
      </Tip>
      {isTrunkLabel(label) && (
        <Tip title={translate('branch.trunk')} disableInteractive>
          <Box component="span" aria-label={translate('branch.trunk')} sx={{ color: 'warning.main', fontSize: 12, lineHeight: 1 }}>★</Box>
        </Tip>
      )}
      <Box
        component="span"
        title={current ? translate('branch.current') : name}
        sx={{
          flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap',
          fontWeight: current ? 700 : 500, color: hidden ? 'text.disabled' : current ? 'primary.main' : 'text.primary',
          textDecoration: hidden ? 'line-through' : undefined,
        }}
      >
        {label}
      </Box>
      {dropTarget ? (
        preview === undefined || preview === null ? (
          <StatusChip testId="chip-preview" color="info" hint="…">…</StatusChip>
        ) : preview.clean ? (
          <StatusChip testId="chip-preview" color="success" hint={translate('drag.clean')}>{translate('drag.clean')}</StatusChip>
        ) : (
          <StatusChip testId="chip-preview" color="warning" hint={translate('drag.conflicts', { n: preview.conflicts.length })}>{translate('drag.conflicts', { n: preview.conflicts.length })}</StatusChip>
        )
      ) : (
        chips.map((c) => chipView(c, name, actions.current))
      )}
      {current ? (
        <Box sx={{ width: 22, flexShrink: 0 }} />
      ) : (
        <Tip title={translate('branch.menu.checkout', { name })} disableInteractive>
          <span>
            <IconButton className="reveal" size="small" disabled={busy} aria-label={translate('branch.menu.checkout', { name })} onClick={(e) => { e.stopPropagation(); a().checkout(name); }} sx={revealSx}>
              <ArrowRightIcon sx={{ fontSize: 14 }} />
            </IconButton>
          </span>
        </Tip>
      )}
      <Tip title={translate('branch.actions')} disableInteractive>
        <IconButton className="reveal" size="small" aria-label={translate('branch.actions')} data-testid="branch-actions" onClick={(e) => { e.stopPropagation(); a().openMenu(name, e.clientX, e.clientY); }} sx={revealSx}>
          <Box component="span" sx={{ fontSize: 14, lineHeight: '14px', width: 14 }}>⋯</Box>
        </IconButton>
      </Tip>
    </Box>
  );
}, (a, b) => {
  for (const k of Object.keys(a) as (keyof BranchRowProps)[]) {
    if (k === 'chips' ? chipKey(a.chips) !== chipKey(b.chips) : a[k] !== b[k]) return false;
  }
  return true;
});

function RemoteRow({ leaf, depth, busy, actions }: { leaf: TreeLeaf; depth: number; busy: boolean; actions: React.MutableRefObject<RowActions> }) {
  const local = remoteLocalName(leaf.name);
  const a = () => actions.current;
  return (
    <Box
      role="treeitem"
      tabIndex={0}
      aria-level={depth + 1}
      data-testid={`remote-${leaf.name}`}
      onDoubleClick={(e: MouseEvent) => {
        if ((e.target as HTMLElement).closest('button')) return;
        if (!busy && local) a().remoteCheckout(local);
      }}
      onContextMenu={(e: MouseEvent) => {
        e.preventDefault();
        a().openRemoteMenu(leaf.name, e.clientX, e.clientY);
      }}
      onKeyDown={(e) => {
        if (e.target !== e.currentTarget) return;
        if (e.key === 'Enter') {
          e.preventDefault();
          if (!busy && local) a().remoteCheckout(local);
        } else treeKeys(e);
      }}
      sx={rowSx(depth)}
    >
      <CloudIcon sx={{ fontSize: 14, opacity: 0.7 }} />
      {isTrunkLabel(leaf.label) && <Box component="span" title={translate('branch.trunk')} sx={{ color: 'warning.main', fontSize: 12, lineHeight: 1 }}>★</Box>}
      <Box component="span" title={leaf.name} sx={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', color: 'text.secondary' }}>{leaf.label}</Box>
      <Tip title={translate('remote.checkout', { name: local })} disableInteractive>
        <span>
          <IconButton className="reveal" size="small" disabled={busy || !local} aria-label={translate('remote.checkout', { name: local })} onClick={(e) => { e.stopPropagation(); a().remoteCheckout(local); }} sx={revealSx}>
            <ArrowRightIcon sx={{ fontSize: 14 }} />
          </IconButton>
        </span>
      </Tip>
    </Box>
  );
}

function TagRow({ leaf, depth, busy, actions }: { leaf: TreeLeaf; depth: number; busy: boolean; actions: React.MutableRefObject<RowActions> }) {
  const a = () => actions.current;
  return (
    <Box role="treeitem" tabIndex={0} aria-level={depth + 1} data-testid={`tag-${leaf.name}`} onKeyDown={(e) => { if (e.target === e.currentTarget) treeKeys(e); }} sx={rowSx(depth)}>
      <TagIcon sx={{ fontSize: 13, opacity: 0.7 }} />
      <Box component="span" title={leaf.name} sx={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', fontFamily: MONO_STACK, fontSize: '0.76rem' }}>{leaf.label}</Box>
      <Tip title={translate('tag.push')} disableInteractive>
        <span>
          <IconButton className="reveal" size="small" disabled={busy} aria-label={translate('tag.push')} onClick={() => a().pushTag(leaf.name)} sx={revealSx}>
            <PushIcon sx={{ fontSize: 14 }} />
          </IconButton>
        </span>
      </Tip>
      <Tip title={translate('tag.delete')} disableInteractive>
        <span>
          <IconButton className="reveal" size="small" disabled={busy} aria-label={translate('tag.delete')} onClick={() => a().deleteTag(leaf.name)} sx={revealSx}>
            <TrashIcon sx={{ fontSize: 14 }} />
          </IconButton>
        </span>
      </Tip>
    </Box>
  );
}

// ---- sections --------------------------------------------------------------------------------------

function SectionHeader({ title, count, open, onToggle, actions, testId }: { title: string; count: number; open: boolean; onToggle: () => void; actions?: ReactNode; testId: string }) {
  return (
    <Box sx={{ display: 'flex', alignItems: 'center', px: 0.75, pt: 1, pb: 0.25, gap: 0.5 }}>
      <Box
        role="button"
        tabIndex={0}
        aria-expanded={open}
        data-testid={testId}
        onClick={onToggle}
        onKeyDown={activateOnEnter(onToggle)}
        sx={{ flex: 1, minWidth: 0, display: 'flex', alignItems: 'center', gap: 0.5, cursor: 'pointer', borderRadius: 1, py: 0.25, ...focusRing }}
      >
        <ChevronDownIcon sx={{ fontSize: 13, color: 'text.secondary', transform: open ? undefined : 'rotate(-90deg)', transition: 'transform 120ms' }} />
        <Typography component="span" sx={{ fontSize: '0.66rem', fontWeight: 700, letterSpacing: '0.08em', textTransform: 'uppercase', color: 'text.secondary', whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}>
          {title}
        </Typography>
        {count > 0 && <CountChip n={count} />}
      </Box>
      {actions}
    </Box>
  );
}

function Tree({ rows, label, render, testId }: { rows: TreeRow[]; label: string; render: (row: TreeRow) => ReactNode; testId: string }) {
  const key = (r: TreeRow) => (r.node.kind === 'folder' ? `d:${r.node.path}` : `l:${r.node.ref.name}`);
  return (
    <Box role="tree" aria-label={label} data-testid={testId} sx={{ px: 0.5 }}>
      {rows.length > NESTED_LIMIT ? (
        <VirtualRows items={rows} rowH={ROW_H} threshold={0} keyOf={key} render={render} />
      ) : (
        rows.map((r) => <Box key={key(r)}>{render(r)}</Box>)
      )}
    </Box>
  );
}

const Caption = ({ children, testId }: { children: ReactNode; testId?: string }) => (
  <Typography variant="caption" component="div" data-testid={testId} sx={{ color: 'text.disabled', px: 2, py: 0.5 }}>{children}</Typography>
);

// ---- the drawer ------------------------------------------------------------------------------------

export function BranchDrawer(props: BranchDrawerProps) {
  const { pinned } = props;
  const pane = useResizablePane({ key: PANE_WIDTHS.drawer.key, initial: PANE_WIDTHS.drawer.fallback, min: 200, max: 620, grow: 'right' });
  const [hoverOpen, setHoverOpen] = useState(false);
  const [shown, setShown] = useState(false);
  useEffect(() => {
    if (hoverOpen) setShown(true);
  }, [hoverOpen]);

  if (pinned) {
    return (
      <Box component="aside" data-testid="drawer" sx={{ position: 'relative', width: pane.width, flexShrink: 1, minWidth: 160, borderRight: 1, borderColor: 'divider', display: 'flex', flexDirection: 'column', transition: (t) => `width ${t.transitions.duration.standard}ms` }}>
        <DrawerBody {...props} />
        <Box
          role="separator"
          aria-orientation="vertical"
          onMouseDown={pane.startResize}
          onDoubleClick={pane.reset}
          sx={{ position: 'absolute', top: 0, bottom: 0, right: -3, width: 6, cursor: 'col-resize', zIndex: 2, '&:hover': { bgcolor: (t) => alpha(t.palette.primary.main, 0.5) } }}
        />
      </Box>
    );
  }
  return (
    <Box component="aside" data-testid="drawer-rail" onMouseEnter={() => setHoverOpen(true)} onMouseLeave={() => setHoverOpen(false)} sx={{ position: 'relative', width: RAIL, flexShrink: 0, borderRight: 1, borderColor: 'divider', zIndex: 5 }}>
      <Box sx={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 1.5, pt: 1 }}>
        <Tip title={translate('drawer.expand')} placement="right">
          <IconButton size="small" aria-label={translate('drawer.expand')} onClick={props.onTogglePinned} data-testid="drawer-expand">
            <ArrowRightIcon sx={{ fontSize: 16 }} />
          </IconButton>
        </Tip>
        <BranchIcon aria-hidden sx={{ fontSize: 17, color: 'text.secondary' }} />
        <CloudIcon aria-hidden sx={{ fontSize: 17, color: 'text.secondary' }} />
        <TagIcon aria-hidden sx={{ fontSize: 16, color: 'text.secondary' }} />
        {props.hasForge && <PullRequestIcon aria-hidden sx={{ fontSize: 17, color: props.prMode ? 'primary.main' : 'text.secondary' }} />}
      </Box>
      {shown && (
        <Box
          onTransitionEnd={() => { if (!hoverOpen) setShown(false); }}
          sx={{
            position: 'absolute', top: 0, bottom: 0, left: RAIL, width: pane.width, bgcolor: 'background.paper', boxShadow: 8, display: 'flex', flexDirection: 'column',
            opacity: hoverOpen ? 1 : 0, transition: (t) => `opacity ${t.transitions.duration.standard}ms`, pointerEvents: hoverOpen ? 'auto' : 'none',
          }}
        >
          <DrawerBody {...props} />
        </Box>
      )}
    </Box>
  );
}

function DrawerBody(p: BranchDrawerProps) {
  const { graph, currentBranch, hiddenBranches, busy, currentPath } = p;
  const [localOpen, flipLocal] = usePersistentToggle(TOGGLES.localBranchesExpanded.key, TOGGLES.localBranchesExpanded.fallback);
  const [remotesOpen, flipRemotes] = usePersistentToggle(TOGGLES.remotesExpanded.key, TOGGLES.remotesExpanded.fallback);
  const [tagsOpen, flipTags] = usePersistentToggle(TOGGLES.tagsExpanded.key, TOGGLES.tagsExpanded.fallback);
  const [pullsOpen, flipPulls] = usePersistentToggle(TOGGLES.drawerPulls.key, TOGGLES.drawerPulls.fallback);
  const [expanded, toggleFolder] = useExpanded(currentPath, currentBranch);
  const [filterOpen, setFilterOpen] = useState(false);
  const [filter, setFilter] = useState('');
  const [menu, setMenu] = useState<{ name: string; x: number; y: number } | null>(null);
  const [remoteMenu, setRemoteMenu] = useState<{ name: string; x: number; y: number } | null>(null);
  const [drag, setDrag] = useState<{ source: string | null; target: string | null; preview: MergePreview | null }>({ source: null, target: null, preview: null });
  const [drop, setDrop] = useState<{ source: string; target: string; x: number; y: number; preview: MergePreview | null } | null>(null);
  const [copied, setCopied] = useState<string | null>(null);
  const targetRef = useRef<string | null>(null);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(copiedTimer.current), []);

  const { locals, remotes, tags } = useMemo(() => {
    const l: RepoRef[] = [], r: RepoRef[] = [], t: RepoRef[] = [];
    for (const ref of graph.refs) {
      if (ref.kind === 'local_branch') l.push(ref);
      else if (ref.kind === 'remote_branch' && !ref.symbolicTarget) r.push(ref);
      else if (ref.kind === 'tag') t.push(ref);
    }
    return { locals: l, remotes: r, tags: t };
  }, [graph.refs]);
  const localTree = useMemo(() => buildTree(locals), [locals]);
  const remoteTree = useMemo(() => buildTree(remotes), [remotes]);
  const tagTree = useMemo(() => buildTree(tags), [tags]);
  const filtering = filter.trim() !== '';
  const shownLocal = useMemo(() => filterTree(localTree, filter), [localTree, filter]);
  const localRows = useMemo(() => visibleRows(shownLocal, expanded, filtering), [shownLocal, expanded, filtering]);
  const remoteRows = useMemo(() => visibleRows(remoteTree, expanded), [remoteTree, expanded]);
  const tagRows = useMemo(() => visibleRows(tagTree, expanded), [tagTree, expanded]);
  const hiddenCount = locals.filter((r) => hiddenBranches.has(r.name.replace(/^refs\/heads\//, ''))).length;

  const copyName = (name: string) => {
    void navigator.clipboard?.writeText(name).then(() => {
      setCopied(name);
      clearTimeout(copiedTimer.current);
      copiedTimer.current = setTimeout(() => setCopied(null), COPIED_MS);
    }, () => undefined);
  };
  const clearDrag = () => {
    targetRef.current = null;
    setDrag({ source: null, target: null, preview: null });
  };

  // One object for every row, whose identity never changes: rows stay memoised and read the latest props.
  const latest = useRef(p);
  latest.current = p;
  const dragRef = useRef(drag);
  dragRef.current = drag;
  const rowActions = useRef<RowActions>(null as unknown as RowActions);
  rowActions.current = {
    toggleFolder,
    checkout: (n) => latest.current.onCheckout(n),
    remoteCheckout: (n) => { if (n && !latest.current.busy) latest.current.onCheckout(n); },
    toggleHidden: (n) => latest.current.onToggleBranch(n),
    push: (n) => latest.current.onPush?.(n),
    pull: (n) => latest.current.onPull?.(n),
    openPr: (n) => latest.current.onOpenPr?.(n),
    openMenu: (name, x, y) => setMenu({ name, x, y }),
    openRemoteMenu: (name, x, y) => setRemoteMenu({ name, x, y }),
    pushTag: (n) => latest.current.onPushTag(n),
    deleteTag: (n) => latest.current.onDeleteTag(n),
    dragStart: (n) => setDrag({ source: n, target: null, preview: null }),
    dragEnd: clearDrag,
    dragEnter: (n) => {
      const source = dragRef.current.source;
      if (!source || n === source || n === targetRef.current) return;
      targetRef.current = n;
      setDrag({ source, target: n, preview: null });
      latest.current.onMergePreviewInto(n, source).then(
        (preview) => { if (targetRef.current === n) setDrag((d) => (d.target === n ? { ...d, preview } : d)); },
        () => undefined,
      );
    },
    drop: (n, x, y) => {
      const d = dragRef.current;
      clearDrag();
      if (!d.source || d.source === n) return;
      setDrop({ source: d.source, target: n, x, y, preview: d.target === n ? d.preview : null });
    },
  };

  const prFor = (name: string) => p.prForBranch?.(name) ?? null;
  const renderLocal = (row: TreeRow) => {
    if (row.node.kind === 'folder') return <FolderRow row={row} actions={rowActions} />;
    const leaf = row.node;
    const name = leaf.name;
    const isCurrent = name === currentBranch;
    const chips = branchChips(leaf.ref, leaf.label, {
      current: isCurrent, busy, forgeMerged: p.mergedBranches?.has(name) ?? false, pr: prFor(name), canPush: !!p.onPush, canPull: !!p.onPull,
    });
    return (
      <BranchRow
        leaf={leaf}
        depth={row.depth}
        current={isCurrent}
        hidden={hiddenBranches.has(name)}
        busy={busy}
        chips={chips}
        dragSource={drag.source === name}
        dropTarget={drag.target === name}
        preview={drag.target === name ? drag.preview : undefined}
        actions={rowActions}
      />
    );
  };
  const renderRemote = (row: TreeRow) =>
    row.node.kind === 'folder' ? <FolderRow row={row} actions={rowActions} /> : <RemoteRow leaf={row.node} depth={row.depth} busy={busy} actions={rowActions} />;
  const renderTag = (row: TreeRow) =>
    row.node.kind === 'folder' ? <FolderRow row={row} actions={rowActions} /> : <TagRow leaf={row.node} depth={row.depth} busy={busy} actions={rowActions} />;

  const menuRef = menu ? locals.find((r) => r.name === `refs/heads/${menu.name}`) : undefined;
  const menuGroups = menu && menuRef
    ? branchMenu(menuRef, menu.name, {
      current: currentBranch,
      pr: prFor(menu.name),
      has: { push: !!p.onPush, pull: !!p.onPull, createPr: !!p.onCreatePr, compare: !!p.onCompare, forcePush: !!p.onForcePush, undoCommits: !!p.onUndoCommits, rename: !!p.onRenameBranch },
    })
    : [];
  const runMenu = (id: MenuItemId) => {
    const name = menu!.name;
    setMenu(null);
    switch (id) {
      case 'publish': case 'push': p.onPush?.(name); break;
      case 'pull': p.onPull?.(name); break;
      case 'checkout': p.onCheckout(name); break;
      case 'mergeIntoCurrent': p.onMergeIntoCurrent(name); break;
      case 'mergeCurrentInto': p.onMergeCurrentInto(name); break;
      case 'openPr': { const n = prFor(name); if (n !== null) p.onOpenPr?.(n); break; }
      case 'createPr': p.onCreatePr?.(name); break;
      case 'compare': p.onCompare?.(name); break;
      case 'forcePush': p.onForcePush?.(); break;
      case 'undoCommits': p.onUndoCommits?.(); break;
      case 'copyName': copyName(name); break;
      case 'rename': p.onRenameBranch?.(name); break;
      case 'delete': p.onDeleteBranch(name); break;
    }
  };
  const menuText = (id: MenuItemId, name: string): string => {
    const r = menuRef!;
    const cur = currentBranch ?? 'HEAD';
    switch (id) {
      case 'publish': return translate('branch.menu.publish');
      case 'push': return translate('branch.menu.push', { n: r.ahead ?? 0 });
      case 'pull': return translate('branch.menu.pull', { n: r.behind ?? 0 });
      case 'checkout': return translate('branch.menu.checkout', { name });
      case 'mergeIntoCurrent': return translate('branch.menu.mergeIntoCurrent', { source: name, target: cur });
      case 'mergeCurrentInto': return translate('branch.menu.mergeCurrentInto', { source: cur, target: name });
      case 'openPr': return translate('branch.menu.openPr', { number: prFor(name) ?? 0 });
      case 'createPr': return translate('branch.menu.createPr');
      case 'compare': return translate('branch.menu.compare');
      case 'forcePush': return translate('branch.menu.forcePush');
      case 'undoCommits': return translate('branch.menu.undoCommits');
      case 'copyName': return translate('branch.menu.copyName');
      case 'rename': return translate('branch.menu.rename');
      case 'delete': return translate('branch.menu.delete');
    }
  };
  const menuIcon = (id: MenuItemId) => {
    const s = { fontSize: 15, mr: 1, opacity: 0.8 } as const;
    if (id === 'push' || id === 'publish' || id === 'forcePush') return <PushIcon sx={s} />;
    if (id === 'pull') return <PullIcon sx={s} />;
    if (id === 'checkout') return <ArrowRightIcon sx={s} />;
    if (id === 'mergeIntoCurrent') return <BranchIcon sx={s} />;
    if (id === 'mergeCurrentInto') return <BranchIcon sx={{ ...s, transform: 'scaleX(-1)' }} />;
    if (id === 'openPr' || id === 'createPr') return <PullRequestIcon sx={s} />;
    if (id === 'delete') return <TrashIcon sx={s} />;
    return <Box component="span" sx={{ width: 15, mr: 1 }} />;
  };

  const closeFilter = () => {
    setFilter('');
    setFilterOpen(false);
  };
  const pulls = p.openPulls ?? [];

  return (
    <Box sx={{ flex: 1, minHeight: 0, overflowY: 'auto', overflowX: 'hidden', position: 'relative', pb: 2 }} onDragLeave={(e) => { if (!e.currentTarget.contains(e.relatedTarget as Node | null)) { targetRef.current = null; setDrag((d) => ({ ...d, target: null, preview: null })); } }}>
      {p.hasRemote && !p.hasForge && <Caption testId="no-forge">{translate('pulls.noForge')}</Caption>}
      {p.hasForge && (
        <>
          <SectionHeader
            testId="section-pulls"
            title={translate('actions.pulls')}
            count={pulls.length}
            open={pullsOpen}
            onToggle={flipPulls}
            actions={
              <Tip title={translate('pulls.openList')}>
                <IconButton size="small" aria-label={translate('pulls.openList')} onClick={p.onTogglePulls} sx={{ p: 0.25, color: p.prMode ? 'primary.main' : 'text.secondary' }}>
                  <PullRequestIcon sx={{ fontSize: 14 }} />
                </IconButton>
              </Tip>
            }
          />
          {pullsOpen && (pulls.length === 0 ? <Caption>{translate('pulls.none')}</Caption> : (
            <Box sx={{ px: 0.5 }}>
              {pulls.slice(0, 12).map((pr) => (
                <Box key={pr.number} role="button" tabIndex={0} title={`#${pr.number} ${pr.title}`} onClick={() => p.onOpenPr?.(pr.number)} onKeyDown={activateOnEnter(() => p.onOpenPr?.(pr.number))} sx={{ px: 1.25, py: 0.5, borderRadius: 1, cursor: 'pointer', '&:hover': { bgcolor: 'action.hover' }, ...focusRing }}>
                  <Box sx={{ fontSize: '0.78rem', whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}>
                    <Box component="span" sx={{ color: 'text.secondary', mr: 0.75 }}>#{pr.number}</Box>{pr.title}
                  </Box>
                  <Typography variant="caption" sx={{ color: 'text.secondary' }}>{pr.author}{pr.draft ? ' · draft' : ''}</Typography>
                </Box>
              ))}
              {pulls.length > 12 && (
                <Box role="button" tabIndex={0} onClick={p.onTogglePulls} onKeyDown={activateOnEnter(() => p.onTogglePulls?.())} sx={{ px: 1.25, py: 0.5, fontSize: '0.75rem', color: 'primary.main', cursor: 'pointer', ...focusRing }}>
                  {translate('pulls.more', { n: pulls.length - 12 })}
                </Box>
              )}
            </Box>
          ))}
        </>
      )}

      <SectionHeader
        testId="section-local"
        title={translate('refs.branches')}
        count={locals.length}
        open={localOpen}
        onToggle={flipLocal}
        actions={
          <>
            <Tip title={translate('branch.filter')}>
              <IconButton size="small" aria-label={translate('branch.filter')} aria-pressed={filterOpen} data-testid="branch-filter-toggle" onClick={() => (filterOpen ? closeFilter() : setFilterOpen(true))} sx={{ p: 0.25, color: filtering ? 'primary.main' : 'text.secondary' }}>
                <FilterIcon sx={{ fontSize: 14 }} />
              </IconButton>
            </Tip>
            <Tip title={translate('branch.new')}>
              <span>
                <IconButton size="small" aria-label={translate('branch.new')} data-testid="drawer-new-branch" disabled={busy} onClick={p.onNewBranch} sx={{ p: 0.25, color: 'text.secondary' }}>
                  <PlusIcon sx={{ fontSize: 15 }} />
                </IconButton>
              </span>
            </Tip>
          </>
        }
      />
      {localOpen && (
        <>
          {filterOpen && (
            <Box sx={{ display: 'flex', alignItems: 'center', mx: 1, mb: 0.5, px: 1, borderRadius: 1, bgcolor: 'action.hover' }}>
              <InputBase
                autoFocus
                value={filter}
                placeholder={translate('branch.filter')}
                onChange={(e) => setFilter(e.target.value)}
                onKeyDown={(e) => { if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); closeFilter(); } }}
                inputProps={{ 'aria-label': translate('branch.filter'), 'data-testid': 'branch-filter' }}
                sx={{ flex: 1, fontSize: '0.8rem' }}
              />
              <IconButton size="small" aria-label={translate('search.clear')} onClick={() => setFilter('')} sx={{ p: 0.25 }}>
                <CloseIcon sx={{ fontSize: 13 }} />
              </IconButton>
            </Box>
          )}
          <Tree rows={localRows} label={translate('refs.branches')} render={renderLocal} testId="tree-local" />
          {filtering && localRows.length === 0 && <Caption testId="branch-filter-none">{translate('branch.filter.none')}</Caption>}
          {hiddenCount > 0 && (
            <Box role="button" tabIndex={0} data-testid="show-all-branches" onClick={p.onShowAllBranches} onKeyDown={activateOnEnter(p.onShowAllBranches)} sx={{ mx: 1, px: 1, py: 0.25, fontSize: '0.75rem', color: 'primary.main', cursor: 'pointer', borderRadius: 1, ...focusRing }}>
              {translate('branch.showAll', { n: hiddenCount })}
            </Box>
          )}
        </>
      )}

      <SectionHeader testId="section-remotes" title={translate('refs.remotes')} count={remotes.length} open={remotesOpen} onToggle={flipRemotes} />
      {remotesOpen && (remotes.length === 0 ? <Caption>{translate('refs.remotes.none')}</Caption> : <Tree rows={remoteRows} label={translate('refs.remotes')} render={renderRemote} testId="tree-remotes" />)}

      <SectionHeader testId="section-tags" title={translate('refs.tags')} count={tags.length} open={tagsOpen} onToggle={flipTags} />
      {tagsOpen && (tags.length === 0 ? <Caption>{translate('tag.none')}</Caption> : <Tree rows={tagRows} label={translate('refs.tags')} render={renderTag} testId="tree-tags" />)}

      <LazyMenu
        open={menu !== null && menuRef !== undefined}
        onClose={() => setMenu(null)}
        anchorReference="anchorPosition"
        anchorPosition={menu ? { top: menu.y, left: menu.x } : undefined}
        slotProps={{ list: { dense: true, 'data-testid': 'branch-menu' } as object }}
      >
        {menu && menuGroups.flatMap((group, gi) => [
          ...(gi > 0 ? [<Divider key={`d${gi}`} />] : []),
          ...group.map((id) => (
            <MenuItem key={id} data-testid={`menu-${id}`} disabled={(id === 'delete' && menu.name === currentBranch) || (busy && id !== 'copyName')} onClick={() => runMenu(id)} sx={id === 'delete' ? { color: 'error.main' } : undefined}>
              {menuIcon(id)}{menuText(id, menu.name)}
            </MenuItem>
          )),
        ])}
      </LazyMenu>

      <LazyMenu
        open={remoteMenu !== null}
        onClose={() => setRemoteMenu(null)}
        anchorReference="anchorPosition"
        anchorPosition={remoteMenu ? { top: remoteMenu.y, left: remoteMenu.x } : undefined}
        slotProps={{ list: { dense: true } }}
      >
        {remoteMenu && [
          <MenuItem key="co" disabled={busy || !remoteLocalName(remoteMenu.name)} onClick={() => { const n = remoteLocalName(remoteMenu.name); setRemoteMenu(null); if (n) p.onCheckout(n); }}>
            <ArrowRightIcon sx={{ fontSize: 15, mr: 1, opacity: 0.8 }} />{translate('remote.checkout', { name: remoteLocalName(remoteMenu.name) })}
          </MenuItem>,
          <MenuItem key="copy" onClick={() => { const n = remoteLocalName(remoteMenu.name) || remoteMenu.name; setRemoteMenu(null); copyName(n); }}>
            <Box component="span" sx={{ width: 15, mr: 1 }} />{translate('branch.menu.copyName')}
          </MenuItem>,
        ]}
      </LazyMenu>

      <LazyMenu
        open={drop !== null}
        onClose={() => setDrop(null)}
        anchorReference="anchorPosition"
        anchorPosition={drop ? { top: drop.y, left: drop.x } : undefined}
        slotProps={{ list: { dense: true, 'data-testid': 'drop-menu' } as object }}
      >
        {drop && [
          <Box key="h" sx={{ px: 2, py: 0.75, fontFamily: MONO_STACK, fontSize: 12, fontWeight: 700, color: 'text.secondary' }}>{drop.source} → {drop.target}</Box>,
          ...(drop.preview
            ? [<Box key="p" sx={{ px: 2, pb: 0.75, fontSize: 12, color: drop.preview.clean ? 'success.main' : 'warning.main' }}>{drop.preview.clean ? translate('drag.cleanMerge') : translate('drag.willConflict', { n: drop.preview.conflicts.length })}</Box>]
            : []),
          <Divider key="d" />,
          <MenuItem key="m" data-testid="drop-merge" onClick={() => { const d = drop; setDrop(null); p.onMergeBranches(d.source, d.target); }}>
            <BranchIcon sx={{ fontSize: 15, mr: 1, opacity: 0.8 }} />{translate('drag.merge', { source: drop.source, target: drop.target })}
          </MenuItem>,
          <MenuItem key="r" data-testid="drop-rebase" onClick={() => { const d = drop; setDrop(null); p.onRebaseBranchOnto(d.source, d.target); }}>
            <ArrowRightIcon sx={{ fontSize: 15, mr: 1, opacity: 0.8 }} />{translate('drag.rebase', { source: drop.source, target: drop.target })}
          </MenuItem>,
        ]}
      </LazyMenu>

      {copied !== null && (
        <Box role="status" data-testid="copied-note" sx={{ position: 'sticky', bottom: 8, mx: 1, mt: 1, px: 1.25, py: 0.5, borderRadius: 1, fontSize: '0.75rem', bgcolor: (t) => alpha(t.palette.success.main, 0.15), color: 'success.main', border: '1px solid', borderColor: (t) => alpha(t.palette.success.main, 0.4) }}>
          {translate('branch.copied', { name: copied })}
        </Box>
      )}
    </Box>
  );
}

/** Chips compared by content, so a new array with the same chips keeps the row memoised. */
function chipKey(chips: Chip[]): string {
  return JSON.stringify(chips);
}
