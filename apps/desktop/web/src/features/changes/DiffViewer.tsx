// One file's working-tree diff over the history: unified with hunk and line staging, hidden-context
// gaps and word highlights, or side by side; file navigation and the whole-file switch in the header.
import Button from '@mui/material/Button';
import IconButton from '@mui/material/IconButton';
import Tooltip from '@mui/material/Tooltip';
import { useTheme } from '@mui/material/styles';
import { memo, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import type { DiffLine, FileDiff } from '../../api/records';
import { useOps } from '../../ui/opsEntries';
import { translate } from '../../i18n/i18n';
import { loadSettings, saveDiffView, type DiffView } from '../../settings/settings';
import { COMPACT_LABEL } from '../../ui/compact';
import { BlameIcon, ChevronLeftIcon, ChevronRightIcon, ClockIcon, CloseIcon, FoldIcon, UnfoldIcon } from '../../ui/icons';
import { useFixedWindow } from '../../ui/useRowWindow';
import { diffSheetVars, LayoutSwitch, LineCells, ROW_H, SplitCell } from '../diff/DiffParts';
import { useStableFns } from '../../ui/useStableFns';
import { lineRuns, splitRows, type WordRun } from '../diff/rules';
import { changedIndexes, clickLine, hunkCheckState, isChange, selectedOf, viewerIndex, type Selections, type ViewerItem } from './rules';

export const WINDOW_ABOVE = 400;

export interface DiffViewerProps {
  diff: FileDiff;
  staged: boolean;
  busy: boolean;
  onApply: (hunkIndex: number, selected: number[], staged: boolean) => void;
  onDiscard: (hunkIndex: number, selected: number[]) => void;
  onBlame?: (path: string) => void;
  onHistory?: (path: string) => void;
  onApplyFile?: (path: string, staged: boolean) => void;
  fileList?: string[];
  fileIndex?: number;
  onNavigateFile?: (step: number) => void;
  expanded: boolean;
  onToggleExpand?: () => void;
  onLoadFullContext?: () => Promise<FileDiff>;
  onClose: () => void;
}

/**
 * The pane's inner width as --dv-pane-w on the pane, for the hunk headers: read by a resize observer
 * after layout and written to the element, so it neither forces a layout nor draws the list again.
 */
function usePaneWidth() {
  const pane = useRef<HTMLElement | null>(null);
  useEffect(() => {
    const el = pane.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    // the list's border (1 px each side) sits inside the pane's padding
    const ro = new ResizeObserver(([e]) => el.style.setProperty('--dv-pane-w', `${Math.max(0, e.contentRect.width - 2)}px`));
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
  return pane;
}

/** A line; a changed line passes its own place to onClick, which keeps one identity so rows stay memoised. */
const LineRow = memo(function LineRow({ line, runs, selected, dim, checkable, hunk, index, onClick }: { line: DiffLine; runs?: WordRun[]; selected: boolean; dim: boolean; checkable: boolean; hunk?: number; index?: number; onClick?: (hunkIndex: number, index: number, shift: boolean) => void }) {
  const change = isChange(line);
  return (
    <div
      className="df-row dv-row"
      data-kind={line.kind}
      data-selected={change ? String(selected) : undefined}
      data-dim={change && dim ? '' : undefined}
      data-click={change && onClick ? '' : undefined}
      onClick={change && onClick && hunk !== undefined && index !== undefined ? (e) => onClick(hunk, index, e.shiftKey) : undefined}
    >
      <div className="dv-check">
        {change && checkable && <span className="dv-box" data-on={selected ? '' : undefined}>{selected ? '✓' : ''}</span>}
      </div>
      <LineCells line={line} runs={runs} />
    </div>
  );
});

export function DiffViewer(props: DiffViewerProps) {
  const { diff, staged, busy, onApply, onDiscard, onApplyFile, fileList, fileIndex, onNavigateFile, expanded, onToggleExpand, onLoadFullContext, onClose } = props;
  // Without the root's own actions, blame and history come from the tools' host; the diff closes first.
  const ops = useOps();
  const viaOps = (open?: (file: string) => void) => open && ((file: string) => { onClose(); open(file); });
  const onBlame = props.onBlame ?? viaOps(ops?.openBlame);
  const onHistory = props.onHistory ?? viaOps(ops?.openFileHistory);
  const theme = useTheme();
  const [mode, setMode] = useState<DiffView>(() => loadSettings().diffView);
  const [sel, setSel] = useState<Selections>(new Map());
  const [anchors, setAnchors] = useState<Map<number, number>>(new Map());
  const [openGaps, setOpenGaps] = useState<ReadonlySet<string>>(new Set());
  const [loadingGap, setLoadingGap] = useState<string | null>(null);
  const [fullLines, setFullLines] = useState<DiffLine[] | null>(null);

  // Every new diff object starts fresh: all changed lines selected, gaps closed.
  // (state that is already fresh is kept, so a new diff is not drawn twice)
  useEffect(() => {
    setSel((m) => (m.size ? new Map() : m));
    setAnchors((m) => (m.size ? new Map() : m));
    setOpenGaps((g) => (g.size ? new Set() : g));
    setLoadingGap(null);
    setFullLines(null);
  }, [diff]);

  // A hunk's chosen lines as a set, made when one of its rows is first drawn.
  const chosenOf = useMemo(() => {
    const sets = new Map<number, Set<number>>();
    return (hunkIndex: number) => {
      let set = sets.get(hunkIndex);
      if (!set) {
        set = new Set(selectedOf(sel, hunkIndex, diff.hunks[hunkIndex]));
        sets.set(hunkIndex, set);
      }
      return set;
    };
  }, [sel, diff]);
  // read by position: the whole file's 100,000 lines are not listed one by one before the first screen
  const items = useMemo(() => viewerIndex(diff, { gaps: !!onLoadFullContext && !expanded, expanded: openGaps, fullLines }), [diff, onLoadFullContext, expanded, openGaps, fullLines]);
  const splitItems = useMemo(() => (mode === 'split' ? diff.hunks.flatMap((h, hi) => [{ header: hi } as const, ...splitRows(h.lines).map((r) => ({ row: r, hunk: hi }))]) : []), [diff, mode]);
  const count = mode === 'unified' ? items.length : splitItems.length;
  const windowed = count > WINDOW_ABOVE;
  const { ref, window: win } = useFixedWindow(count, ROW_H);
  const pane = usePaneWidth();
  const first = windowed ? win.first : 0;
  const last = windowed ? Math.min(win.last, count) : count;

  const toggleGap = async (key: string) => {
    if (openGaps.has(key)) {
      setOpenGaps((s) => new Set([...s].filter((k) => k !== key)));
      return;
    }
    if (!onLoadFullContext) return;
    setLoadingGap(key);
    try {
      let lines = fullLines;
      if (!lines) {
        const full = await onLoadFullContext();
        lines = full.hunks.flatMap((h) => h.lines);
        setFullLines(lines);
      }
      setOpenGaps((s) => new Set([...s, key]));
    } catch {
      // the gap stays collapsed
    } finally {
      setLoadingGap(null);
    }
  };

  const click = (hunkIndex: number, index: number, shift: boolean) => {
    if (busy) return;
    const h = diff.hunks[hunkIndex];
    const next = clickLine(selectedOf(sel, hunkIndex, h), h, index, anchors.get(hunkIndex), shift);
    setSel((m) => new Map(m).set(hunkIndex, next));
    setAnchors((m) => new Map(m).set(hunkIndex, index));
  };
  const { click: onLineClick } = useStableFns({ click });

  const header = (hunkIndex: number, key: string | number) => {
    const h = diff.hunks[hunkIndex];
    const chosen = selectedOf(sel, hunkIndex, h);
    const state = hunkCheckState(chosen, h);
    const total = changedIndexes(h).length;
    const partial = state === 'some';
    const nothing = state === 'none';
    const send = [...chosen];
    const tip = translate(state === 'all' ? 'diff.selectNone' : 'diff.selectAll');
    return (
      <div key={key} className="dv-hunk" data-testid="hunk-header">
        <input
          type="checkbox"
          className="dv-hunk-check"
          checked={state === 'all'}
          ref={(el) => { if (el) el.indeterminate = partial; }}
          disabled={busy}
          onChange={() => setSel((m) => new Map(m).set(hunkIndex, state === 'all' ? [] : changedIndexes(h)))}
          aria-label={tip}
          title={tip}
        />
        <div className="dv-hunk-text">{h.header}</div>
        {partial && (
          <span className="dv-hunk-count" data-testid="hunk-count">
            {chosen.filter((i) => isChange(h.lines[i] ?? { kind: 'context' } as DiffLine)).length}/{total}
          </span>
        )}
        {!staged && (
          <button type="button" className="dv-btn" data-tone="error" disabled={busy || nothing} onClick={() => onDiscard(hunkIndex, send)} data-testid="hunk-discard">
            {translate(partial ? 'diff.discardLines' : 'diff.discardHunk')}
          </button>
        )}
        <button type="button" className="dv-btn" data-tone="primary" disabled={busy || nothing} onClick={() => onApply(hunkIndex, send, staged)} data-testid="hunk-apply">
          {translate(staged ? (partial ? 'diff.unstageLines' : 'diff.unstageHunk') : partial ? 'diff.stageLines' : 'diff.stageHunk')}
        </button>
      </div>
    );
  };

  const renderUnified = (it: ViewerItem, i: number) => {
    switch (it.kind) {
      case 'gap': {
        const open = openGaps.has(it.key);
        const label = loadingGap === it.key ? translate('diff.expandingContext') : open ? translate('diff.collapseContext') : it.count !== null ? translate('diff.expandContext', { n: it.count }) : translate('diff.expandContextRest');
        return (
          <div key={`gap-${it.key}`} className="dv-gap" role="button" tabIndex={0} data-testid="diff-gap" onClick={() => void toggleGap(it.key)} onKeyDown={(e) => { if (e.key === 'Enter') void toggleGap(it.key); }}>
            ⋯ {label}
          </div>
        );
      }
      case 'header':
        return header(it.hunkIndex, `h${it.hunkIndex}`);
      case 'pad':
        return null;
      case 'line': {
        const h = diff.hunks[it.hunkIndex];
        const line = h.lines[it.index];
        const on = chosenOf(it.hunkIndex).has(it.index);
        return <LineRow key={`l${it.hunkIndex}:${it.index}`} line={line} runs={lineRuns(h, it.index)} selected={on} dim={!on} checkable hunk={it.hunkIndex} index={it.index} onClick={onLineClick} />;
      }
      case 'context':
        return <LineRow key={`c${i}`} line={it.line} selected={false} dim={false} checkable={false} />;
    }
  };

  const rendered: React.ReactNode[] = [];
  if (mode === 'unified') {
    // A header owns two rows; when the window starts on its pad, the header is drawn from there.
    for (let i = first; i < last; i++) {
      const it = items.at(i);
      if (it.kind === 'pad' && i === first) rendered.push(<div key="padfill" style={{ height: ROW_H }} />);
      else rendered.push(renderUnified(it, i));
    }
  } else {
    for (let i = first; i < last; i++) {
      const it = splitItems[i];
      if ('header' in it)
        rendered.push(<div key={`sh${it.header}`} className="dv-split-head">{diff.hunks[it.header].header}</div>);
      else {
        const h = diff.hunks[it.hunk];
        rendered.push(
          <div key={`s${i}`} className="df-row">
            <SplitCell line={it.row.left} side="left" runs={it.row.leftIndex !== undefined && it.row.left?.kind === 'removed' ? lineRuns(h, it.row.leftIndex) : undefined} />
            <SplitCell line={it.row.right} side="right" runs={it.row.rightIndex !== undefined && it.row.right?.kind === 'added' ? lineRuns(h, it.row.rightIndex) : undefined} />
          </div>,
        );
      }
    }
  }

  const many = !!onNavigateFile && !!fileList && fileList.length > 1;
  const idx = fileIndex ?? 0;
  const canWhole = !diff.binary && diff.hunks.length > 0;
  return (
    <div data-testid="diff-viewer" className="dv-viewer" style={diffSheetVars(theme)}>
      <div className="dv-header">
        <div className="dv-row">
          {many && (
            <div className="dv-nav">
              <Tooltip title={translate('diff.file.prev')}>
                <span><IconButton size="small" aria-label={translate('diff.file.prev')} disabled={busy || idx <= 0} onClick={() => onNavigateFile!(-1)} data-testid="diff-prev"><ChevronLeftIcon /></IconButton></span>
              </Tooltip>
              <span className="dv-count" data-testid="diff-count">{translate('diff.file.count', { i: idx + 1, n: fileList!.length })}</span>
              <Tooltip title={translate('diff.file.next')}>
                <span><IconButton size="small" aria-label={translate('diff.file.next')} disabled={busy || idx >= fileList!.length - 1} onClick={() => onNavigateFile!(1)} data-testid="diff-next"><ChevronRightIcon /></IconButton></span>
              </Tooltip>
            </div>
          )}
          <div className="dv-path" data-testid="diff-path" title={diff.path}>{diff.path}</div>
          <div className="dv-break" />
          {!diff.binary && <div className="dv-tail"><LayoutSwitch value={mode} onChange={(v) => { setMode(v); saveDiffView(v); }} /></div>}
          <span className="dv-tail dv-side" data-staged={staged ? '' : undefined}>
            {translate(staged ? 'diff.stagedSide' : 'diff.unstagedSide')}
          </span>
          {onApplyFile && canWhole && (
            <Button className="dv-tail dv-push dv-extra" size="small" variant="outlined" disabled={busy} onClick={() => onApplyFile(diff.path, staged)} data-testid="diff-apply-file">
              {translate(staged ? 'diff.unstageAll' : 'diff.stageAll')}
            </Button>
          )}
          {onToggleExpand && canWhole && (
            <Tooltip title={translate(expanded ? 'diff.collapseHint' : 'diff.expandHint')}>
              <Button className="dv-tail dv-extra" size="small" disabled={busy} onClick={onToggleExpand} startIcon={expanded ? <FoldIcon /> : <UnfoldIcon />} data-testid="diff-expand">
                <span className={COMPACT_LABEL}>{translate(expanded ? 'diff.collapse' : 'diff.expand')}</span>
              </Button>
            </Tooltip>
          )}
          {onHistory && (
            <Tooltip title={translate('history.action')}>
              <Button className="dv-tail dv-extra" size="small" onClick={() => onHistory(diff.path)} startIcon={<ClockIcon />} data-testid="diff-history">
                <span className={COMPACT_LABEL}>{translate('history.action')}</span>
              </Button>
            </Tooltip>
          )}
          {onBlame && !diff.binary && (
            <Tooltip title={translate('blame.action')}>
              <Button className="dv-tail dv-extra" size="small" onClick={() => onBlame(diff.path)} startIcon={<BlameIcon />} data-testid="diff-blame">
                <span className={COMPACT_LABEL}>{translate('blame.action')}</span>
              </Button>
            </Tooltip>
          )}
          <Tooltip title={translate('diff.close')}>
            <IconButton className="dv-close" size="small" aria-label={translate('diff.close')} onClick={onClose} data-testid="diff-close"><CloseIcon /></IconButton>
          </Tooltip>
        </div>
      </div>
      <div ref={pane as RefObject<HTMLDivElement>} className="dv-pane">
        {diff.binary ? (
          <div className="dv-note">{translate('diff.binary')}</div>
        ) : diff.hunks.length === 0 ? (
          <div className="dv-note">{translate('diff.noChanges')}</div>
        ) : (
          <div className="dv-frame">
            <div ref={ref as RefObject<HTMLDivElement>} data-testid="diff-body" data-layout={mode} className="df-list dv-list">
              {windowed && <div style={{ height: first * ROW_H }} />}
              {rendered}
              {windowed && <div style={{ height: (count - last) * ROW_H }} />}
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
