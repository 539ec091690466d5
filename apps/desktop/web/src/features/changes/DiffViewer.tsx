// One file's working-tree diff over the history: unified with hunk and line staging, hidden-context
// gaps and word highlights, or side by side; file navigation and the whole-file switch in the header.
// The frame and header show as the file is chosen; the rows follow when its diff arrives.
import { useTheme } from '@mui/material/styles';
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';
import type { DiffLine, FileDiff, Hunk } from '../../api/records';
import { useOps } from '../../ui/opsEntries';
import { translate } from '../../i18n/i18n';
import { loadSettings, saveDiffView, type DiffView } from '../../settings/settings';
import { useFixedWindow, type Reading } from '../../ui/useRowWindow';
import { lineCells, readyRowFonts, ROW_H, SplitCell } from '../diff/DiffParts';
import { useStableFns } from '../../ui/useStableFns';
import { afterFrame } from '../../ui/afterFrame';
import { DiffHeader, viewerVars } from './DiffHeader';
import { lineRuns, type WordRun } from '../diff/rules';
import { changedIndexes, clickLine, hunkCheckState, isChange, selectedOf, splitIndex, viewerIndex, type Selections, type ViewerItem } from './rules';
import { PRINTABLE_ASCII_PARTS } from '../../ui/warmText';

export const WINDOW_ABOVE = 400;

export interface DiffViewerProps {
  /** the chosen file, shown in the header while its diff is on its way */
  path: string;
  /** null until the file's diff has arrived */
  diff: FileDiff | null;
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

/** The list's frame border: the rows start this far below the pane's padding. */
const FRAME_BORDER = 1;

/**
 * The pane's inner width as --dv-pane-w on the pane, for the hunk headers: read by a resize observer
 * after layout and written to the element, so it neither forces a layout nor draws the list again.
 * The same reading tells a list mounted later (a diff arriving in the open viewer) where it is seen.
 */
function usePane() {
  const pane = useRef<HTMLElement | null>(null);
  const seen = useRef<Reading | null>(null);
  useEffect(() => {
    const el = pane.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(([e]) => {
      // the list's border (1 px each side) sits inside the pane's padding
      el.style.setProperty('--dv-pane-w', `${Math.max(0, e.contentRect.width - 2 * FRAME_BORDER)}px`);
      // laid out already: reading the pane here costs no layout
      seen.current = { y: el.scrollTop - e.contentRect.top - FRAME_BORDER, v: el.clientHeight };
    });
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
  return { pane, seen };
}

const parkedDiffs = new Map<number, FileDiff>();

/**
 * Made-up hunks enough to fill the pane, each a one-line change between three lines of context (the
 * commonest shape), with every glyph of code among their texts. One object per size.
 */
function parkedDiff(seen: Reading | null): FileDiff {
  const rows = Math.ceil((seen?.v ?? (typeof window === 'undefined' ? 0 : window.innerHeight)) / ROW_H) + 1;
  // a hidden gap, the header's two rows and eight lines
  const count = Math.max(1, Math.ceil(rows / 11));
  let made = parkedDiffs.get(count);
  if (made) return made;
  const hunks: Hunk[] = [];
  for (let h = 0; h < count; h++) {
    const at = 11 + 20 * h;
    const ctx = (k: number, content: string): DiffLine => ({ kind: 'context', content, oldLineno: at + k, newLineno: at + k });
    hunks.push({
      oldStart: at, oldCount: 7, newStart: at, newCount: 7, header: `@@ -${at},7 +${at},7 @@`,
      lines: [
        ctx(0, PRINTABLE_ASCII_PARTS[0]), ctx(1, PRINTABLE_ASCII_PARTS[1]), ctx(2, PRINTABLE_ASCII_PARTS[2]),
        { kind: 'removed', content: '  const value = compute(items, 1);', oldLineno: at + 3, newLineno: null },
        { kind: 'added', content: '  const value = compute(items, 2);', oldLineno: null, newLineno: at + 3 },
        ctx(4, '  return value;'), ctx(5, '}'), ctx(6, ''),
      ],
    });
  }
  made = { path: '', oldPath: null, binary: false, hunks };
  parkedDiffs.set(count, made);
  return made;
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
      {lineCells(line, runs)}
    </div>
  );
});

export function DiffViewer(props: DiffViewerProps) {
  const { diff, staged, busy, fileList, fileIndex, expanded, onClose } = props;
  // Without the root's own actions, blame and history come from the tools' host; the diff closes first.
  const ops = useOps();
  const viaOps = (open?: (file: string) => void) => open && ((file: string) => { onClose(); open(file); });
  const onBlame = props.onBlame ?? viaOps(ops?.openBlame);
  const onHistory = props.onHistory ?? viaOps(ops?.openFileHistory);
  const theme = useTheme();
  // with the frame, before the paint: the answer may arrive in the next task
  useLayoutEffect(() => readyRowFonts(theme), [theme]);
  const [mode, setMode] = useState<DiffView>(() => loadSettings().diffView);
  const { pane, seen } = usePane();
  const path = diff?.path ?? props.path;
  // one identity each, so the header is drawn once per file and not again when its diff arrives
  const fns = useStableFns({
    navigate: (step: number) => props.onNavigateFile?.(step),
    applyFile: () => props.onApplyFile?.(path, staged),
    toggleExpand: () => props.onToggleExpand?.(),
    history: () => onHistory?.(path),
    blame: () => onBlame?.(path),
    close: () => onClose(),
    mode: (v: DiffView) => {
      setMode(v);
      saveDiffView(v);
    },
    apply: (hunkIndex: number, selected: number[], isStaged: boolean) => props.onApply(hunkIndex, selected, isStaged),
    discard: (hunkIndex: number, selected: number[]) => props.onDiscard(hunkIndex, selected),
    loadFull: () => props.onLoadFullContext!(),
  });
  const count = fileList?.length ?? 0;
  const index = fileIndex ?? 0;
  const many = !!props.onNavigateFile && count > 1;
  const place = useMemo(() => (many ? { index, count } : null), [many, index, count]);
  // until the diff arrives the header shows what a text diff with changes shows, so it does not change
  // as the rows come in
  const text = !diff?.binary;
  const canWhole = !diff || (!diff.binary && diff.hunks.length > 0);
  return (
    <div data-testid="diff-viewer" className="dv-viewer" style={viewerVars(theme)}>
      <DiffHeader
        path={path}
        staged={staged}
        busy={busy}
        text={text}
        canWhole={canWhole}
        expanded={expanded}
        mode={mode}
        onMode={fns.mode}
        place={place}
        onNavigate={fns.navigate}
        onApplyFile={props.onApplyFile && fns.applyFile}
        onToggleExpand={props.onToggleExpand && fns.toggleExpand}
        onHistory={onHistory && fns.history}
        onBlame={onBlame && fns.blame}
        onClose={fns.close}
      />
      <div ref={pane as RefObject<HTMLDivElement>} className="dv-pane">
        {/* shown only if the answer takes a while (the sheet fades it in after a moment); hidden rather
            than removed when it comes */}
        <div className="dv-note dv-wait" data-testid={diff ? undefined : 'diff-pending'} hidden={!!diff}>{translate('diff.loading')}</div>
        {diff?.binary ? <div className="dv-note">{translate('diff.binary')}</div> : null}
        {diff && !diff.binary && diff.hunks.length === 0 ? <div className="dv-note">{translate('diff.noChanges')}</div> : null}
        {/* while the diff loads, made-up rows are laid out unseen: the answer then mostly writes its
            texts into rows that exist */}
        {!diff || (!diff.binary && diff.hunks.length > 0) ? (
          <DiffBody
            diff={diff ?? parkedDiff(seen.current)}
            parked={!diff}
            mode={mode}
            staged={staged}
            busy={busy}
            expanded={expanded}
            onApply={fns.apply}
            onDiscard={fns.discard}
            onLoadFullContext={props.onLoadFullContext && fns.loadFull}
            seen={seen}
          />
        ) : null}
      </div>
    </div>
  );
}

interface DiffBodyProps {
  diff: FileDiff;
  /** made-up rows laid out unseen, without test ids, while the real diff loads */
  parked?: boolean;
  mode: DiffView;
  staged: boolean;
  busy: boolean;
  expanded: boolean;
  onApply: (hunkIndex: number, selected: number[], staged: boolean) => void;
  onDiscard: (hunkIndex: number, selected: number[]) => void;
  onLoadFullContext?: () => Promise<FileDiff>;
  /** where the pane shows the list, read before the diff arrived */
  seen: RefObject<Reading | null>;
}

/**
 * The rows of a diff with changes: drawn when the diff arrives, only those in view. A row's element is
 * named by its place in the list, so the next diff (or the made-up one shown while it loads) writes into
 * the rows already there where the kinds match, instead of making and styling new ones.
 */
const DiffBody = memo(function DiffBody({ diff, parked = false, mode, staged, busy, expanded, onApply, onDiscard, onLoadFullContext, seen }: DiffBodyProps) {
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
  const splitItems = useMemo(() => (mode === 'split' ? splitIndex(diff) : null), [diff, mode]);
  const count = splitItems ? splitItems.length : items.length;
  const windowed = count > WINDOW_ABOVE;
  const { ref, window: win } = useFixedWindow(count, ROW_H, seen.current);
  // The first drawing of each diff holds the rows on the first screen only; the rest (the window's rows
  // drawn ahead for scrolling, or a short diff's later rows) follow in a task after that paint.
  const screenEnd = useMemo(() => (seen.current ? Math.max(1, Math.ceil((seen.current.y + seen.current.v) / ROW_H)) : Infinity), [diff, seen]);
  const [aheadOf, setAheadOf] = useState<FileDiff | null>(null);
  const ahead = parked || aheadOf === diff;
  useEffect(() => {
    if (ahead) return;
    return afterFrame(() => setAheadOf(diff));
  }, [ahead, diff]);
  const first = windowed ? win.first : 0;
  const last = Math.min(windowed ? win.last : count, count, ahead ? Infinity : Math.max(first + 1, screenEnd));
  const spaced = windowed || last < count;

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

  // made-up rows carry no test ids: tests and benchmarks find the real ones only
  const tid = (id: string) => (parked ? undefined : id);
  // nor can they take the focus
  const focus = parked ? -1 : 0;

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
      <div key={key} className="dv-hunk" data-testid={tid('hunk-header')}>
        <input
          type="checkbox"
          className="dv-hunk-check"
          checked={state === 'all'}
          ref={(el) => { if (el) el.indeterminate = partial; }}
          disabled={busy}
          tabIndex={focus}
          onChange={() => setSel((m) => new Map(m).set(hunkIndex, state === 'all' ? [] : changedIndexes(h)))}
          aria-label={tip}
          title={tip}
        />
        <div className="dv-hunk-text">{h.header}</div>
        {partial && (
          <span className="dv-hunk-count" data-testid={tid('hunk-count')}>
            {chosen.filter((i) => isChange(h.lines[i] ?? { kind: 'context' } as DiffLine)).length}/{total}
          </span>
        )}
        {!staged && (
          <button type="button" className="dv-btn" data-tone="error" tabIndex={focus} disabled={busy || nothing} onClick={() => onDiscard(hunkIndex, send)} data-testid={tid('hunk-discard')}>
            {translate(partial ? 'diff.discardLines' : 'diff.discardHunk')}
          </button>
        )}
        <button type="button" className="dv-btn" data-tone="primary" tabIndex={focus} disabled={busy || nothing} onClick={() => onApply(hunkIndex, send, staged)} data-testid={tid('hunk-apply')}>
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
          <div key={`r${i}`} className="dv-gap" role="button" tabIndex={focus} data-testid={tid('diff-gap')} onClick={() => void toggleGap(it.key)} onKeyDown={(e) => { if (e.key === 'Enter') void toggleGap(it.key); }}>
            ⋯ {label}
          </div>
        );
      }
      case 'header':
        return header(it.hunkIndex, `r${i}`);
      case 'pad':
        return null;
      case 'line': {
        const h = diff.hunks[it.hunkIndex];
        const line = h.lines[it.index];
        const on = chosenOf(it.hunkIndex).has(it.index);
        return <LineRow key={`r${i}`} line={line} runs={lineRuns(h, it.index)} selected={on} dim={!on} checkable hunk={it.hunkIndex} index={it.index} onClick={onLineClick} />;
      }
      case 'context':
        return <LineRow key={`r${i}`} line={it.line} selected={false} dim={false} checkable={false} />;
    }
  };

  const rendered: React.ReactNode[] = [];
  if (!splitItems) {
    // A header owns two rows; when the window starts on its pad, the header is drawn from there.
    for (let i = first; i < last; i++) {
      const it = items.at(i);
      if (it.kind === 'pad' && i === first) rendered.push(<div key={`r${i}`} style={{ height: ROW_H }} />);
      else rendered.push(renderUnified(it, i));
    }
  } else {
    for (let i = first; i < last; i++) {
      const it = splitItems.at(i);
      if ('header' in it)
        rendered.push(<div key={`r${i}`} className="dv-split-head">{diff.hunks[it.header].header}</div>);
      else {
        const h = diff.hunks[it.hunk];
        rendered.push(
          <div key={`r${i}`} className="df-row">
            <SplitCell line={it.row.left} side="left" runs={it.row.leftIndex !== undefined && it.row.left?.kind === 'removed' ? lineRuns(h, it.row.leftIndex) : undefined} />
            <SplitCell line={it.row.right} side="right" runs={it.row.rightIndex !== undefined && it.row.right?.kind === 'added' ? lineRuns(h, it.row.rightIndex) : undefined} />
          </div>,
        );
      }
    }
  }

  return (
    <div className="dv-frame" data-parked={parked ? '' : undefined} aria-hidden={parked || undefined}>
      <div ref={ref as RefObject<HTMLDivElement>} data-testid={tid('diff-body')} data-layout={mode} className="df-list dv-list">
        {windowed && <div style={{ height: first * ROW_H }} />}
        {rendered}
        {spaced && <div style={{ height: (count - last) * ROW_H }} />}
      </div>
    </div>
  );
});
