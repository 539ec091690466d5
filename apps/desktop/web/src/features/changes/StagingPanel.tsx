// The right-hand column: unstaged and staged files with their row actions, and the commit box with the
// AI draft button, the amend switch and the Commit button. Pinned it is a resizable column; unpinned a
// narrow rail whose full panel floats over the history while the pointer is on it.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Checkbox from '@mui/material/Checkbox';
import CircularProgress from '@mui/material/CircularProgress';
import Divider from '@mui/material/Divider';
import FormControlLabel from '@mui/material/FormControlLabel';
import IconButton from '@mui/material/IconButton';
import Link from '@mui/material/Link';
import TextField from '@mui/material/TextField';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { alpha, useTheme } from '@mui/material/styles';
import { memo, useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { useStableFns } from '../../ui/useStableFns';
import type { FileStatus } from '../../api/records';
import { shortcutText } from '../../app/shortcuts';
import { translate } from '../../i18n/i18n';
import { PANE_WIDTHS } from '../../settings/keys';
import { FileStatusBadge } from '../../theme/FileStatusBadge';
import { ChangesIcon, CheckIcon, PanelRightIcon, PlusIcon, SparkleIcon, StashIcon, TrashIcon, UndoIcon } from '../../ui/icons';
import { moveRowFocus } from '../../ui/rowKeys';
import { useResizablePane } from '../../ui/useResizablePane';
import { VirtualRows } from '../../ui/VirtualRows';
import { useIsShown } from './previewStore';
import { rowBadge } from './rules';

export const DRAFT_DELAY_MS = 250;

export interface StagingPanelProps {
  busy: boolean;
  staged: FileStatus[];
  unstaged: FileStatus[];
  draftMessage: string;
  canCommit: boolean;
  onStage: (paths: string[]) => void;
  onUnstage: (paths: string[]) => void;
  onDiscard: (paths: string[]) => void;
  onStash: () => void;
  onDiscardAll: () => void;
  onIgnore: (path: string) => void;
  onOpenDiff: (path: string, staged: boolean) => void;
  onCommit: (message: string) => void;
  onDraftChange: (text: string) => void;
  onGenerateMessage: () => void;
  onCancelGenerate: () => void;
  genMsgBusy: boolean;
  hooksOff: string[] | null;
  onTrust: () => void;
  amend: boolean;
  canAmend: boolean;
  onToggleAmend: () => void;
  pinned: boolean;
  onTogglePinned: () => void;
}

interface RowActions {
  open: (path: string, staged: boolean) => void;
  stage: (path: string) => void;
  unstage: (path: string) => void;
  discard: (path: string) => void;
  ignore: (path: string) => void;
}

const lastPart = (p: string) => p.slice(p.lastIndexOf('/') + 1);

const FileRow = memo(function FileRow({ f, staged, busy, actions }: { f: FileStatus; staged: boolean; busy: boolean; actions: { current: RowActions } }) {
  const theme = useTheme();
  // the shown diff's row is marked; an answer draws again only the rows it marks or unmarks
  const open = useIsShown(f.path, staged);
  const badge = rowBadge(f, staged);
  const a = actions.current;
  const onKey = (e: KeyboardEvent<HTMLElement>) => {
    if (e.target !== e.currentTarget) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      a.open(f.path, staged);
    } else if (e.key === ' ') {
      e.preventDefault();
      if (!busy) (staged ? a.unstage : a.stage)(f.path);
    } else if ((e.key === 'Delete' || e.key === 'Backspace') && !staged && !busy) {
      e.preventDefault();
      a.discard(f.path);
    } else moveRowFocus(e);
  };
  const small = { p: 0.25, '& svg': { fontSize: 15 } };
  return (
    <Box
      role="option"
      aria-selected={open}
      tabIndex={0}
      data-testid={`${staged ? 'staged' : 'unstaged'}-row`}
      data-path={f.path}
      onKeyDown={onKey}
      onClick={() => a.open(f.path, staged)}
      sx={{
        height: 26, display: 'flex', alignItems: 'center', gap: 1, pl: 1, pr: 0.5, cursor: 'pointer', fontSize: 12.5,
        borderLeft: 2, borderColor: open ? 'primary.main' : 'transparent',
        bgcolor: open ? alpha(theme.palette.primary.main, 0.12) : undefined,
        '&:hover, &:focus-within, &:focus-visible': { bgcolor: open ? undefined : 'action.hover', '& .row-actions': { opacity: 1 } },
        '&:focus-visible': { outline: '2px solid', outlineColor: 'primary.main', outlineOffset: '-2px' },
      }}
    >
      {badge ? <FileStatusBadge status={badge} title={translate(`fileStatus.${badge}`)} /> : <Box sx={{ width: 16, flexShrink: 0 }} />}
      <Box component="span" title={f.path} sx={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{lastPart(f.path)}</Box>
      <Box className="row-actions" sx={{ display: 'flex', opacity: 0, transition: 'opacity 120ms' }} onClick={(e) => e.stopPropagation()}>
        {staged ? (
          <Tooltip title={translate('changes.unstage')}>
            <span><IconButton size="small" sx={small} disabled={busy} aria-label={`${translate('changes.unstage')} ${f.path}`} onClick={() => a.unstage(f.path)}><UndoIcon /></IconButton></span>
          </Tooltip>
        ) : (
          <>
            {f.worktree === 'untracked' && (
              <Tooltip title={translate('gitignore.ignore')}>
                <span><IconButton size="small" sx={small} disabled={busy} aria-label={`${translate('gitignore.ignore')} ${f.path}`} onClick={() => a.ignore(f.path)}>⊘</IconButton></span>
              </Tooltip>
            )}
            <Tooltip title={translate('changes.discard')}>
              <span><IconButton size="small" sx={{ ...small, '&:hover': { color: 'error.main' } }} disabled={busy} aria-label={`${translate('changes.discard')} ${f.path}`} onClick={() => a.discard(f.path)}><TrashIcon /></IconButton></span>
            </Tooltip>
            <Tooltip title={translate('changes.stage')}>
              <span><IconButton size="small" sx={small} disabled={busy} aria-label={`${translate('changes.stage')} ${f.path}`} onClick={() => a.stage(f.path)}><PlusIcon /></IconButton></span>
            </Tooltip>
          </>
        )}
      </Box>
    </Box>
  );
});

function Heading({ title, count, children }: { title: string; count?: number; children?: ReactNode }) {
  return (
    <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, px: 1.5, pt: 1.25, pb: 0.5 }}>
      <Typography variant="overline" sx={{ fontWeight: 700, letterSpacing: '0.08em', color: 'text.secondary', lineHeight: 1.6, fontSize: '0.66rem' }}>{title}</Typography>
      {count !== undefined && <Box component="span" sx={{ fontSize: 11, px: 0.75, borderRadius: 8, bgcolor: 'action.selected', fontWeight: 600 }}>{count}</Box>}
      <Box sx={{ flex: 1 }} />
      {children}
    </Box>
  );
}

function FileList({ files, staged, busy, actions, testId }: { files: FileStatus[]; staged: boolean; busy: boolean; actions: { current: RowActions }; testId: string }) {
  return (
    <Box role="listbox" aria-label={translate(staged ? 'changes.staged' : 'changes.title')} data-testid={testId} sx={{ minHeight: 64, overflowY: 'auto', flex: '1 1 0' }}>
      <VirtualRows
        items={files}
        rowH={26}
        keyOf={(f) => f.path}
        render={(f) => <FileRow f={f} staged={staged} busy={busy} actions={actions} />}
      />
    </Box>
  );
}

/**
 * The message box: local text handed over 250 ms after typing stops, at once on leaving. Drawn again
 * only for its own inputs: the multi-line field measures itself (a forced layout) each time it is drawn,
 * and the panel is drawn again with every status or busy change.
 */
const MessageBox = memo(function MessageBox({ draft, onDraftChange, onLocal, onSubmit }: { draft: string; onDraftChange: (t: string) => void; onLocal: (t: string) => void; onSubmit: (text: string) => void }) {
  const [text, setText] = useState(draft);
  const handed = useRef(draft);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latest = useRef(text);
  latest.current = text;
  const change = useRef(onDraftChange);
  change.current = onDraftChange;

  const handOver = (t: string) => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    handed.current = t;
    change.current(t);
  };
  useEffect(() => {
    if (draft !== handed.current) {
      // A draft set from outside (a commit clearing it, amend, a generated message) replaces the box's
      // text: a hand-over still pending would bring the replaced text back.
      if (timer.current) clearTimeout(timer.current);
      timer.current = null;
      handed.current = draft;
      setText(draft);
      onLocal(draft);
    }
  }, [draft]);
  useEffect(
    () => () => {
      if (timer.current) handOver(latest.current);
    },
    [],
  );
  return (
    <TextField
      multiline
      minRows={2}
      maxRows={10}
      size="small"
      fullWidth
      placeholder={translate('changes.commitPlaceholder')}
      value={text}
      onChange={(e) => {
        const t = e.target.value;
        setText(t);
        onLocal(t);
        if (timer.current) clearTimeout(timer.current);
        timer.current = setTimeout(() => handOver(t), DRAFT_DELAY_MS);
      }}
      onBlur={() => handOver(latest.current)}
      onKeyDown={(e) => {
        if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
          e.preventDefault();
          handOver(latest.current);
          onSubmit(latest.current);
        }
      }}
      slotProps={{ htmlInput: { 'data-testid': 'commit-message' } }}
    />
  );
});

export const StagingPanel = memo(function StagingPanel(p: StagingPanelProps) {
  const { busy, staged, unstaged } = p;
  const pane = useResizablePane({ key: PANE_WIDTHS.staging.key, initial: 320, min: 260, max: 680, grow: 'left' });
  const [hover, setHover] = useState(false);
  const actions = useRef<RowActions>(null as unknown as RowActions);
  actions.current = {
    open: p.onOpenDiff,
    stage: (path) => p.onStage([path]),
    unstage: (path) => p.onUnstage([path]),
    discard: (path) => p.onDiscard([path]),
    ignore: p.onIgnore,
  };
  // The box's own text, ahead of the delayed hand-over, decides whether Commit is possible.
  const [text, setText] = useState(p.draftMessage);
  const anyChange = staged.length + unstaged.length > 0;
  const blank = text.trim() === '';
  const possible = p.canCommit && !blank;
  const commit = (t: string) => {
    if (!p.canCommit || t.trim() === '') return;
    p.onDraftChange(t);
    p.onCommit(t.trim());
  };
  const stable = useStableFns({ commit });
  const commitLabel = translate(p.amend ? 'changes.amendCommit' : 'changes.commit');
  const commitHint = possible ? `${commitLabel}  ${shortcutText('commit')}` : translate(p.amend ? 'changes.amendCommitDisabled' : 'changes.commitDisabled');

  const body = (
    <Box sx={{ display: 'flex', flexDirection: 'column', height: '100%', minHeight: 0 }}>
      {!anyChange ? (
        <>
          <Heading title={translate('changes.title')} />
          <Box sx={{ flex: 1, display: 'flex', flexDirection: 'column', alignItems: 'center', justifyContent: 'center', gap: 1, color: 'text.secondary' }} data-testid="changes-empty">
            <CheckIcon sx={{ fontSize: 28, color: 'success.main' }} />
            <Typography sx={{ fontWeight: 600 }}>{translate('changes.empty')}</Typography>
          </Box>
        </>
      ) : (
        <>
          <Heading title={translate('changes.title')} count={unstaged.length}>
            {unstaged.length > 0 && (
              <Tooltip title={`${translate('changes.stageAll')}  ${shortcutText('stageAll')}`}>
                <span><IconButton size="small" disabled={busy} aria-label={translate('changes.stageAll')} data-testid="stage-all" onClick={() => p.onStage(unstaged.map((f) => f.path))}><PlusIcon sx={{ fontSize: 16 }} /></IconButton></span>
              </Tooltip>
            )}
            <Tooltip title={translate('changes.stashAll')}>
              <span><IconButton size="small" disabled={busy} aria-label={translate('changes.stashAll')} onClick={p.onStash}><StashIcon sx={{ fontSize: 16 }} /></IconButton></span>
            </Tooltip>
            <Tooltip title={translate('changes.discardAll')}>
              <span><IconButton size="small" disabled={busy} aria-label={translate('changes.discardAll')} onClick={p.onDiscardAll} sx={{ '&:hover': { color: 'error.main' } }}><TrashIcon sx={{ fontSize: 16 }} /></IconButton></span>
            </Tooltip>
          </Heading>
          <FileList files={unstaged} staged={false} busy={busy} actions={actions} testId="unstaged-list" />
          <Divider />
          <Heading title={translate('changes.staged')} count={staged.length}>
            {staged.length > 0 && (
              <Tooltip title={translate('changes.unstageAll')}>
                <span><IconButton size="small" disabled={busy} aria-label={translate('changes.unstageAll')} data-testid="unstage-all" onClick={() => p.onUnstage(staged.map((f) => f.path))}><UndoIcon sx={{ fontSize: 16 }} /></IconButton></span>
              </Tooltip>
            )}
          </Heading>
          {staged.length === 0 ? (
            <Box sx={{ minHeight: 64, flex: '1 1 0', display: 'flex', flexDirection: 'column', alignItems: 'center', justifyContent: 'center', gap: 0.5 }}>
              <Typography variant="caption" color="text.disabled">{translate('changes.nothingStaged')}</Typography>
              {unstaged.length > 0 && <Button size="small" disabled={busy} onClick={() => p.onStage(unstaged.map((f) => f.path))}>{translate('changes.stageAll')}</Button>}
            </Box>
          ) : (
            <FileList files={staged} staged busy={busy} actions={actions} testId="staged-list" />
          )}
        </>
      )}
      {anyChange && (
        <Box sx={{ p: 1.25, borderTop: 1, borderColor: 'divider', display: 'flex', flexDirection: 'column', gap: 1 }}>
          <Tooltip title={translate('changes.aiMessageHint')}>
            <span>
              <Button
                size="small"
                fullWidth
                variant="text"
                data-testid="ai-draft"
                disabled={busy || (!p.genMsgBusy && staged.length === 0)}
                startIcon={p.genMsgBusy ? <CircularProgress size={13} /> : <SparkleIcon />}
                onClick={p.genMsgBusy ? p.onCancelGenerate : p.onGenerateMessage}
                sx={{ justifyContent: 'flex-start', textTransform: 'none' }}
              >
                {translate(p.genMsgBusy ? 'changes.aiMessageStop' : 'changes.aiMessage')}
              </Button>
            </span>
          </Tooltip>
          <MessageBox draft={p.draftMessage} onDraftChange={p.onDraftChange} onLocal={setText} onSubmit={stable.commit} />
          <Tooltip title={translate(p.canAmend ? 'changes.amendHint' : 'changes.amendDisabled')}>
            <FormControlLabel
              sx={{ m: 0, '& .MuiFormControlLabel-label': { fontSize: 12.5 } }}
              control={<Checkbox size="small" checked={p.amend} disabled={!p.canAmend} onChange={p.onToggleAmend} sx={{ p: 0.5 }} inputProps={{ 'aria-label': translate('changes.amend') }} data-testid="amend-toggle" />}
              label={translate('changes.amend')}
            />
          </Tooltip>
          <Tooltip title={commitHint}>
            <span>
              <Button fullWidth variant="contained" color={p.amend ? 'warning' : 'primary'} data-testid="commit" disabled={!possible} onClick={() => commit(text)}>
                {commitLabel}
              </Button>
            </span>
          </Tooltip>
          {p.hooksOff && p.hooksOff.length > 0 && (
            <Typography variant="caption" color="text.secondary">
              {translate('trust.hooksOff', { hooks: p.hooksOff.join(', ') })}{' '}
              <Link component="button" variant="caption" onClick={p.onTrust}>{translate('trust.review')}</Link>
            </Typography>
          )}
        </Box>
      )}
    </Box>
  );

  if (!p.pinned) {
    return (
      <Box
        component="aside"
        data-testid="staging-rail"
        onMouseEnter={() => setHover(true)}
        onMouseLeave={() => setHover(false)}
        sx={{ position: 'relative', width: 52, flexShrink: 0, borderLeft: 1, borderColor: 'divider', display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 1, pt: 1 }}
      >
        <Tooltip title={translate('staging.expand')}>
          <IconButton size="small" aria-label={translate('staging.expand')} onClick={p.onTogglePinned}><PanelRightIcon /></IconButton>
        </Tooltip>
        <ChangesIcon sx={{ color: 'text.secondary' }} />
        <Box component="span" sx={{ fontSize: 11, color: 'text.secondary' }}>{unstaged.length + staged.length}</Box>
        {hover && (
          <Box sx={{ position: 'absolute', top: 0, bottom: 0, right: 52, width: pane.width, zIndex: 20, bgcolor: 'background.paper', boxShadow: 8, borderLeft: 1, borderColor: 'divider' }}>
            {body}
          </Box>
        )}
      </Box>
    );
  }
  return (
    <Box component="aside" data-testid="staging" sx={{ position: 'relative', width: pane.width, flexShrink: 1, minWidth: 240, borderLeft: 1, borderColor: 'divider', display: 'flex', flexDirection: 'column', transition: (t) => `width ${t.transitions.duration.standard}ms` }}>
      <Box onMouseDown={pane.startResize} onDoubleClick={pane.reset} role="separator" aria-orientation="vertical" sx={{ position: 'absolute', top: 0, bottom: 0, left: -3, width: 6, cursor: 'col-resize', zIndex: 2 }} />
      {body}
    </Box>
  );
});
