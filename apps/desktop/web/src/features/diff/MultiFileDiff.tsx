// The multi-file diff: every file of a change set in one scrolling list of 18-px rows, unified or split,
// windowed above 400 rows. Files not loaded yet show a placeholder that loads them when it scrolls into
// view (or through its Show button); the current file is the one at the top of the window.
import Box from '@mui/material/Box';
import IconButton from '@mui/material/IconButton';
import Popover from '@mui/material/Popover';
import Tooltip from '@mui/material/Tooltip';
import { useTheme } from '@mui/material/styles';
import { Fragment, memo, useEffect, useMemo, useRef, useState, type ReactNode, type RefObject } from 'react';
import type { DiffLine, FileDiff } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { loadSettings, saveDiffView, type DiffView } from '../../settings/settings';
import { useFixedWindow } from '../../ui/useRowWindow';
import { diffSheetVars, LayoutSwitch, lineCells, ROW_H, SplitCell, mono } from './DiffParts';
import './multiFileDiff.css';
import { displayPath, lineRuns, splitRows, type DeferredInfo, type WordRun } from './rules';
import { LineThreads } from './Threads';
import type { DeferredLookup } from './useDeferredDiffs';
import { commentAnchor, stepComment, threadsAtLine, threadsAtSide, type CommentActions, type Thread } from './threads';
import { lastAtOrBefore } from '../../ui/virtual';
import { PRINTABLE_ASCII_PARTS } from '../../ui/warmText';

export const VIRTUALISE_ABOVE = 400;
const LOADING: DeferredInfo = { reason: 'lazy', lines: 0, state: 'loading', autoload: false };

export type DiffRow =
  | { kind: 'file'; file: FileDiff; fileIndex: number }
  | { kind: 'placeholder'; file: FileDiff; fileIndex: number }
  | { kind: 'binary'; file: FileDiff; fileIndex: number }
  | { kind: 'line'; line: DiffLine; fileIndex: number; hunkIndex: number; lineIndex: number }
  | { kind: 'split'; left?: DiffLine; right?: DiffLine; fileIndex: number; hunkIndex: number };

// A loaded file's line rows, kept per file object: a change set that loads in batches rebuilds its list
// from these instead of walking every hunk again.
const lineRowCache = new WeakMap<FileDiff, { mode: DiffView; fileIndex: number; rows: DiffRow[] }>();
function lineRows(file: FileDiff, fileIndex: number, mode: DiffView): DiffRow[] {
  const hit = lineRowCache.get(file);
  if (hit && hit.mode === mode && hit.fileIndex === fileIndex) return hit.rows;
  const rows: DiffRow[] = [];
  file.hunks.forEach((h, hunkIndex) => {
    if (mode === 'unified') h.lines.forEach((line, lineIndex) => rows.push({ kind: 'line', line, fileIndex, hunkIndex, lineIndex }));
    else for (const s of splitRows(h.lines)) rows.push({ kind: 'split', left: s.left, right: s.right, fileIndex, hunkIndex });
  });
  lineRowCache.set(file, { mode, fileIndex, rows });
  return rows;
}

export function buildRows(files: readonly FileDiff[], mode: DiffView, opts: { bare: boolean; folded: ReadonlySet<string>; deferred?: DeferredLookup }): DiffRow[] {
  const rows: DiffRow[] = [];
  files.forEach((file, fileIndex) => {
    if (!opts.bare) rows.push({ kind: 'file', file, fileIndex });
    if (!opts.bare && opts.folded.has(file.path)) return;
    if (isDeferred(opts.deferred, fileIndex, file.path)) {
      rows.push({ kind: 'placeholder', file, fileIndex });
      return;
    }
    if (file.binary) {
      rows.push({ kind: 'binary', file, fileIndex });
      return;
    }
    for (const r of lineRows(file, fileIndex, mode)) rows.push(r);
  });
  return rows;
}

/** The rows of `buildRows` read by position: what the list asks of its rows. */
export interface RowIndex {
  length: number;
  at: (i: number) => DiffRow;
  /** the first row of the file at path, -1 when it has none */
  fileStart: (path: string) => number;
}

const NO_ROWS: DiffRow[] = [];
const enum Body { Lines, Placeholder, Binary, None }

/** Whether the list shows a placeholder for the file at index i. */
export function isDeferred(deferred: DeferredLookup | undefined, i: number, path: string): boolean {
  return !!deferred && (deferred.hasAt ? deferred.hasAt(i, path) : deferred.has(path));
}

/** The placeholder's note for the file at index i. */
export function deferredInfo(deferred: DeferredLookup | undefined, i: number, path: string): DeferredInfo | undefined {
  return deferred && (deferred.getAt ? deferred.getAt(i, path) : deferred.get(path));
}

/**
 * `buildRows` read by position: the first row of each file in one typed array (one pass over the
 * files, no object per file), a row made when asked, found by a binary search; a loaded file's line
 * rows are its cached ones. A change set loading in batches costs one such pass per batch, not a copy
 * of every line loaded so far.
 */
export function rowIndex(files: readonly FileDiff[], mode: DiffView, opts: { bare: boolean; folded: ReadonlySet<string>; deferred?: DeferredLookup }): RowIndex {
  const { bare, folded, deferred } = opts;
  const count = files.length;
  // Nothing loaded and nothing folded (a change set's first screen): a file's rows are its own row and a
  // placeholder (or the binary note), so no pass over the files is needed.
  if (deferred?.allDeferred && (bare || folded.size === 0)) return uniformRows(files, bare);
  const starts = new Int32Array(count + 1);
  const body = new Uint8Array(count);
  const lines: Array<DiffRow[] | undefined> = new Array(count);
  const folding = !bare && folded.size > 0;
  let n = 0;
  for (let f = 0; f < count; f++) {
    const file = files[f];
    starts[f] = n;
    if (!bare) n++;
    if (folding && folded.has(file.path)) body[f] = Body.None;
    else if (isDeferred(deferred, f, file.path)) {
      body[f] = Body.Placeholder;
      n++;
    } else if (file.binary) {
      body[f] = Body.Binary;
      n++;
    } else {
      const rows = file.hunks.length > 0 ? lineRows(file, f, mode) : NO_ROWS;
      body[f] = Body.Lines;
      lines[f] = rows;
      n += rows.length;
    }
  }
  starts[count] = n;
  const at = (i: number): DiffRow => {
    // the last file starting at or before i (files without rows share their start with the next)
    const lo = lastAtOrBefore(starts, count, i);
    const file = files[lo];
    let o = i - starts[lo];
    if (!bare) {
      if (o === 0) return { kind: 'file', file, fileIndex: lo };
      o--;
    }
    switch (body[lo]) {
      case Body.Placeholder:
        return { kind: 'placeholder', file, fileIndex: lo };
      case Body.Binary:
        return { kind: 'binary', file, fileIndex: lo };
      default:
        return lines[lo]![o];
    }
  };
  const fileStart = (path: string) => {
    for (let f = 0; f < count; f++) if (files[f].path === path && starts[f + 1] > starts[f]) return starts[f];
    return -1;
  };
  return { length: n, at, fileStart };
}

function uniformRows(files: readonly FileDiff[], bare: boolean): RowIndex {
  const per = bare ? 1 : 2;
  const at = (i: number): DiffRow => {
    const fileIndex = Math.floor(i / per);
    const file = files[fileIndex];
    if (!bare && i % 2 === 0) return { kind: 'file', file, fileIndex };
    return { kind: file.binary ? 'binary' : 'placeholder', file, fileIndex };
  };
  const fileStart = (path: string) => {
    const f = files.findIndex((x) => x.path === path);
    return f < 0 ? -1 : f * per;
  };
  return { length: files.length * per, at, fileStart };
}

export interface MultiFileDiffProps {
  files: FileDiff[];
  bare?: boolean;
  comments?: CommentActions;
  scrollToFile?: { path: string; nonce: number } | null;
  onCurrentFileChange?: (path: string | null) => void;
  deferred?: DeferredLookup;
  onNeedFile?: (path: string) => void;
  /** the change set is still asked for: the frame shows without rows (not "no changes") */
  pending?: boolean;
  /**
   * How far the list moves down in the commit that draws its first screen (what is above it grows with
   * the same answer): that screen is read before, so it holds this many pixels of rows fewer.
   */
  lowered?: number;
}

/** Threads of a row, for the gutter and the navigator. */
function rowThreads(r: DiffRow, files: readonly FileDiff[], c: CommentActions | undefined): Thread[] {
  if (!c) return [];
  const file = files[r.fileIndex]?.path ?? '';
  if (r.kind === 'line') return threadsAtLine(c.index, file, r.line);
  if (r.kind === 'split') return [...threadsAtSide(c.index, file, 'old', r.left?.oldLineno ?? null), ...threadsAtSide(c.index, file, 'new', r.right?.newLineno ?? null)];
  return [];
}

/** The 22-px comment cell: a badge opening the threads, or a faint add button shown on hover. */
function Gutter({ threads, inline, onOpen }: { threads: Thread[]; inline: boolean; onOpen: (anchor: HTMLElement) => void }) {
  const box = { width: 22, flexShrink: 0, display: 'flex', alignItems: 'center', justifyContent: 'center' } as const;
  if (threads.length > 0 && inline) return <Box sx={box} />;
  if (threads.length > 0) {
    const open = threads.some((t) => !t.root.resolved);
    return (
      <Box sx={box}>
        <Tooltip title={translate('comment.view', { n: threads.length })}>
          <IconButton size="small" data-testid="comment-badge" aria-label={translate('comment.view', { n: threads.length })} onClick={(e) => onOpen(e.currentTarget)} sx={{ p: 0.25 }}>
            <Box component="span" sx={{ width: 8, height: 8, borderRadius: '50%', bgcolor: open ? 'warning.main' : 'success.main' }} />
          </IconButton>
        </Tooltip>
      </Box>
    );
  }
  return (
    <Box sx={box}>
      <IconButton size="small" className="comment-add" aria-label={translate('comment.add')} title={translate('comment.add')} onClick={(e) => onOpen(e.currentTarget)} sx={{ p: 0, fontSize: 13, lineHeight: 1, opacity: 0, transition: 'opacity 120ms' }}>+</IconButton>
    </Box>
  );
}

const UnifiedRow = memo(function UnifiedRow({ line, runs, gutter }: { line: DiffLine; runs?: WordRun[]; gutter?: ReactNode }) {
  return (
    <div className="df-row md-row" data-kind={line.kind}>
      {gutter}
      {lineCells(line, runs)}
    </div>
  );
});

/**
 * A file not in the list yet. Without info its diff has just been loaded and the list is drawn again
 * before it knows (a draw of the list's own, between the loader's answer and its news): shown as loading.
 */
function Placeholder({ file, info = LOADING, onNeed, parked }: { file: FileDiff; info?: DeferredInfo; onNeed?: (p: string) => void; parked?: boolean }) {
  const text =
    info.state === 'loading'
      ? translate('diff.loading')
      : info.state === 'error'
        ? translate('diff.loadFailed')
        : translate(`diff.deferred.${info.reason === 'prefetch' ? 'lazy' : info.reason}`, { n: info.lines });
  return (
    <div data-testid={parked ? undefined : 'diff-placeholder'} className="md-note">
      <span>{text}</span>
      {info.state !== 'loading' && (
        <button type="button" className="md-show" onClick={() => onNeed?.(file.path)}>
          {info.state === 'error' ? translate('common.retry') : translate('diff.show', { n: info.lines })}
        </button>
      )}
    </div>
  );
}

let parkedFiles: FileDiff[] | null = null;
/** Made-up files loading, a screen of them and more: each a file row and a placeholder. */
function parkedList(): FileDiff[] {
  parkedFiles ??= Array.from({ length: 40 }, (_, i) => ({ path: PRINTABLE_ASCII_PARTS[i] ?? `src/module-${i}/part-${i}.ts`, oldPath: null, binary: false, hunks: [] }));
  return parkedFiles;
}
const PARKED_LOOKUP: DeferredLookup = { get: () => LOADING, has: () => true, allDeferred: true };

export function MultiFileDiff({ files: given, bare = false, comments, scrollToFile, onCurrentFileChange, deferred: givenDeferred, onNeedFile, pending = false, lowered = 0 }: MultiFileDiffProps) {
  const theme = useTheme();
  const [mode, setMode] = useState<DiffView>(() => loadSettings().diffView);
  const [folded, setFolded] = useState<ReadonlySet<string>>(new Set());
  // While the change set is asked for, made-up files loading are laid out unseen (without test ids): the
  // answer's first screen then mostly writes its texts into rows that exist.
  const parked = pending && given.length === 0;
  const files = parked ? parkedList() : given;
  const deferred = parked ? PARKED_LOOKUP : givenDeferred;
  const tid = (id: string) => (parked ? undefined : id);
  const rows = useMemo(() => rowIndex(files, mode, { bare, folded, deferred }), [files, mode, bare, folded, deferred]);
  const virtual = rows.length > VIRTUALISE_ABOVE;
  const { ref, window: win, ready } = useFixedWindow(rows.length, ROW_H, null, Infinity, parked ? 'parked' : 'shown');
  const first = virtual ? win.first : 0;
  const screenLast = ready ? win.last : Math.max(first + 1, win.last - Math.floor(lowered / ROW_H));
  const last = virtual ? Math.min(screenLast, rows.length) : rows.length;
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const inline = !!comments && mode === 'unified' && !virtual;
  const [marks, setMarks] = useState<ReadonlySet<string>>(new Set());
  const [pop, setPop] = useState<{ el: HTMLElement; file: string; side: 'old' | 'new'; line: number } | null>(null);

  // The comment navigator walks the rows that carry threads.
  const commented = useMemo(() => {
    const out: number[] = [];
    if (comments) for (let i = 0; i < rows.length; i++) if (rowThreads(rows.at(i), files, comments).length) out.push(i);
    return out;
  }, [rows, files, comments]);
  const [position, setPosition] = useState(-1);
  useEffect(() => setPosition(-1), [commented]);
  const scrollToRow = (i: number) => {
    const list = ref.current;
    const scroller = scrollParentOf(list);
    if (!list || !scroller) return;
    const el = list.querySelector<HTMLElement>(`[data-row-index="${i}"]`);
    const y = el ? el.getBoundingClientRect().top : list.getBoundingClientRect().top + i * ROW_H;
    const top = y - scroller.getBoundingClientRect().top + scroller.scrollTop;
    scroller.scrollTo({ top: Math.max(0, top - scroller.clientHeight / 3), behavior: 'smooth' });
  };
  const step = (d: number) => {
    const next = stepComment(position, d, commented.length);
    setPosition(next);
    if (next >= 0) scrollToRow(commented[next]);
  };

  // Placeholders inside the window load themselves when their file allows it.
  const needRef = useRef(onNeedFile);
  needRef.current = onNeedFile;
  useEffect(() => {
    if (!deferred) return;
    for (let i = first; i < last; i++) {
      const r = i < rows.length ? rows.at(i) : undefined;
      if (r?.kind !== 'placeholder') continue;
      const info = deferredInfo(deferred, r.fileIndex, r.file.path);
      if (info && info.state === 'idle' && info.autoload) needRef.current?.(r.file.path);
    }
  }, [rows, first, last, deferred]);

  const topRow = first < rows.length ? rows.at(first) : undefined;
  const currentPath = bare || parked || !topRow ? null : files[topRow.fileIndex]?.path ?? null;
  const currentRef = useRef<string | null | undefined>(undefined);
  useEffect(() => {
    if (currentRef.current === currentPath) return;
    currentRef.current = currentPath;
    onCurrentFileChange?.(currentPath);
  }, [currentPath, onCurrentFileChange]);

  useEffect(() => {
    if (!scrollToFile) return;
    const idx = rows.fileStart(scrollToFile.path);
    if (idx < 0) return;
    const list = ref.current;
    const scroller = scrollParentOf(list);
    if (!list || !scroller) return;
    const top = list.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop + idx * ROW_H;
    scroller.scrollTo({ top: Math.max(0, top - scroller.clientHeight / 3), behavior: 'smooth' });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scrollToFile?.path, scrollToFile?.nonce]);

  // the same element while the files arrive: the library's toggle group is not drawn again with the rows
  const layoutSwitch = useMemo(() => <LayoutSwitch value={mode} onChange={(v) => { setMode(v); saveDiffView(v); }} />, [mode]);

  if (files.length === 0 && !pending) return <Box sx={{ p: 2, color: 'text.secondary' }}>{translate('diff.noChanges')}</Box>;

  const toggleFold = (path: string) =>
    setFolded((prev) => {
      const next = new Set(prev);
      if (next.has(path)) next.delete(path);
      else next.add(path);
      return next;
    });

  const renderRow = (r: DiffRow, i: number) => {
    switch (r.kind) {
      case 'file': {
        const open = !folded.has(r.file.path);
        return (
          <div
            key={i}
            role="button"
            tabIndex={parked ? -1 : 0}
            aria-expanded={open}
            data-testid={tid('diff-file-row')}
            className="md-file"
            data-later={r.fileIndex > 0 ? '' : undefined}
            onClick={() => toggleFold(r.file.path)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' || e.key === ' ') {
                e.preventDefault();
                toggleFold(r.file.path);
              }
            }}
          >
            <span aria-hidden>{open ? '▾' : '▸'}</span>
            <span>{displayPath(r.file)}</span>
          </div>
        );
      }
      case 'placeholder':
        return <Placeholder key={i} file={r.file} info={deferredInfo(deferred, r.fileIndex, r.file.path)} onNeed={onNeedFile} parked={parked} />;
      case 'binary':
        return <div key={i} className="md-note">{translate('diff.binary')}</div>;
      case 'line': {
        const runs = lineRuns(files[r.fileIndex].hunks[r.hunkIndex], r.lineIndex);
        if (!comments) return <UnifiedRow key={i} line={r.line} runs={runs} />;
        const file = files[r.fileIndex].path;
        const threads = threadsAtLine(comments.index, file, r.line);
        const anchor = commentAnchor(r.line);
        const mark = anchor ? `${file}\0${anchor.side}\0${anchor.line}` : '';
        const gutter = (
          <Gutter
            threads={threads}
            inline={inline}
            onOpen={(el) => {
              if (!anchor) return;
              if (inline) setMarks((m) => { const n = new Set(m); if (n.has(mark)) n.delete(mark); else n.add(mark); return n; });
              else setPop({ el, file, side: anchor.side, line: anchor.line });
            }}
          />
        );
        const below = inline && anchor && (threads.length > 0 || marks.has(mark));
        return (
          <Fragment key={i}>
            <div data-row-index={i}><UnifiedRow line={r.line} runs={runs} gutter={gutter} /></div>
            {below && (
              <Box sx={{ ml: 3, my: 0.5, mr: 1, p: 1.25, borderLeft: 2, borderColor: 'divider', bgcolor: 'action.hover', fontFamily: (t) => t.typography.fontFamily, maxWidth: 720 }}>
                <LineThreads threads={threads} actions={comments} file={file} side={anchor!.side} line={anchor!.line} />
              </Box>
            )}
          </Fragment>
        );
      }
      case 'split': {
        const file = files[r.fileIndex].path;
        const side = (s: 'old' | 'new', l?: DiffLine) => {
          if (!comments) return undefined;
          const no = l ? (s === 'old' ? l.oldLineno : l.newLineno) : null;
          const threads = threadsAtSide(comments.index, file, s, no);
          return <Gutter threads={threads} inline={false} onOpen={(el) => no !== null && setPop({ el, file, side: s, line: no })} />;
        };
        return (
          <div key={i} data-row-index={i} className="df-row md-row">
            {side('old', r.left)}
            <SplitCell line={r.left} side="left" />
            {side('new', r.right)}
            <SplitCell line={r.right} side="right" />
          </div>
        );
      }
    }
  };

  const shown: React.ReactNode[] = [];
  for (let i = first; i < last; i++) shown.push(renderRow(rows.at(i), i));

  return (
    <div ref={scrollRef} data-testid="multi-file-diff" className="md-frame" style={diffSheetVars(theme)} aria-busy={pending || undefined}>
      <div className="md-bar">
        {!bare && (
          <div data-testid="diff-current-file" className="md-current">
            {currentPath && topRow ? displayPath(files[topRow.fileIndex]) : ''}
          </div>
        )}
        {bare && <div className="md-grow" />}
        {commented.length > 0 && (
          <Box data-testid="comment-nav" sx={{ display: 'flex', alignItems: 'center', fontSize: 12 }}>
            <IconButton size="small" aria-label={translate('diff.comment.prev')} onClick={() => step(-1)} sx={{ fontSize: 12 }}>◀</IconButton>
            <span data-testid="comment-count">{translate('diff.comment.count', { i: position + 1, n: commented.length })}</span>
            <IconButton size="small" aria-label={translate('diff.comment.next')} onClick={() => step(1)} sx={{ fontSize: 12 }}>▶</IconButton>
          </Box>
        )}
        {layoutSwitch}
      </div>
      <div className="md-scroll" data-bare={bare || undefined}>
        <div ref={ref as RefObject<HTMLDivElement>} className="df-list md-list" data-parked={parked ? '' : undefined} aria-hidden={parked || undefined} style={mode === 'split' ? SPLIT_WIDTH : undefined}>
          {virtual && <div style={{ height: first * ROW_H }} />}
          {shown}
          {virtual && <div style={{ height: (rows.length - last) * ROW_H }} />}
        </div>
      </div>
      {comments && (
        <Popover open={pop !== null} anchorEl={pop?.el} onClose={() => setPop(null)} anchorOrigin={{ vertical: 'bottom', horizontal: 'left' }}
          slotProps={{ paper: { sx: { width: 380, maxWidth: '90vw', p: 1.5 } } }}>
          {pop && (
            <>
              <Box sx={{ ...mono, fontWeight: 700, mb: 1 }}>{pop.file}:{pop.line}</Box>
              <LineThreads threads={threadsAtSide(comments.index, pop.file, pop.side, pop.line)} actions={comments} file={pop.file} side={pop.side} line={pop.line} />
            </>
          )}
        </Popover>
      )}
    </div>
  );
}

const SPLIT_WIDTH = { width: '100%' } as const;

function scrollParentOf(el: HTMLElement | null): HTMLElement | null {
  for (let p = el?.parentElement ?? null; p; p = p.parentElement) {
    const { overflowY } = getComputedStyle(p);
    if (overflowY === 'auto' || overflowY === 'scroll') return p;
  }
  return document.scrollingElement as HTMLElement | null;
}
