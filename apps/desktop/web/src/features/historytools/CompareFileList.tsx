// The compare view's changed files, as a flat list or a folder tree. Only the rows in view are drawn
// (plain elements under one style sheet, the full path as their title), so a comparison of thousands of
// files opens and scrolls like a short one. One row at a time takes Tab; arrows, Home/End and Page
// Up/Down move between rows (a file reached is selected), Enter or Space selects a file or folds a folder.
import { alpha, useTheme, type Theme } from '@mui/material/styles';
import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type KeyboardEvent, type MouseEvent } from 'react';
import type { FileStat } from '../../api/records';
import { contrastText } from '../../theme/colour';
import { radiusScale, STATUS_LETTER, statusColor, TYPE } from '../../theme/scales';
import { useFixedWindow } from '../../ui/useRowWindow';
import { renderedRows } from '../../ui/virtual';
import { entryStatus, keyFinder, rowKey, shortFolder, treeRows, type FileRow, type TreeNode } from './rules';
import { perTheme } from '../../theme/perTheme';
import './compareFileList.css';

/** Row heights: a flat row holds the name over its folder, a tree row one line. */
export const FLAT_ROW_H = 44;
export const TREE_ROW_H = 26;
const INDENT = 14;
const PAD = 6;

const STATUSES = ['added', 'deleted', 'renamed', 'modified', 'binary'] as const;

/** The theme's values for compareFileList.css, as custom properties set on the frame; one object per theme. */
const listVars = perTheme((t: Theme): CSSProperties => {
  const { body2, caption } = t.typography;
  const vars: Record<string, string | number | undefined> = {
    '--cl-s05': t.spacing(0.5),
    '--cl-s075': t.spacing(0.75),
    '--cl-s1': t.spacing(1),
    '--cl-radius': `${t.shape.borderRadius}px`,
    '--cl-badge-radius': `${radiusScale(t.shape.borderRadius as number).inline}px`,
    '--cl-badge-size': TYPE.micro,
    '--cl-hover': t.palette.action.hover,
    '--cl-selected': alpha(t.palette.primary.main, 0.12),
    '--cl-selected-hover': alpha(t.palette.primary.main, 0.16),
    '--cl-primary': t.palette.primary.main,
    '--cl-secondary': t.palette.text.secondary,
    '--cl-body2-family': body2.fontFamily,
    '--cl-body2-lh': body2.lineHeight,
    '--cl-body2-ls': body2.letterSpacing,
    '--cl-caption-family': caption.fontFamily,
    '--cl-caption-weight': caption.fontWeight,
    '--cl-caption-lh': caption.lineHeight,
    '--cl-caption-ls': caption.letterSpacing,
  };
  // the status badge of the shared FileStatusBadge, drawn by the sheet instead of a styled element per row
  for (const k of STATUSES) {
    const bg = statusColor(t, k);
    vars[`--cl-${k}`] = bg;
    vars[`--cl-on-${k}`] = contrastText(bg);
  }
  return vars as CSSProperties;
});

const rowKeyOf = (r: FileRow) => (r.kind === 'folder' ? `d:${r.path}` : `f:${r.path}`);

interface RowProps {
  row: FileRow;
  index: number;
  count: number;
  top: number;
  height: number;
  stat: FileStat | undefined;
  selected: boolean;
  tabStop: boolean;
}

const Row = memo(function Row({ row, index, count, top, height, stat, selected, tabStop }: RowProps) {
  const common = { 'data-i': index, tabIndex: tabStop ? 0 : -1, style: { top, height } };
  if (row.kind === 'folder') {
    return (
      <div {...common} className="cl-row cl-dirrow" role="treeitem" aria-level={row.depth + 1} aria-expanded={!row.closed} title={row.path} data-testid="compare-folder" style={{ ...common.style, paddingLeft: row.depth * INDENT + PAD }}>
        <svg className="cl-chevron" viewBox="0 0 24 24" aria-hidden><path d="m6 9 6 6 6-6" /></svg>
        <span className="cl-dir">{row.name}</span>
      </div>
    );
  }
  if (!stat) return null;
  const p = row.path;
  const at = p.lastIndexOf('/');
  const status = entryStatus(stat);
  const depth = row.depth;
  const flat = depth === null;
  return (
    <div
      {...common}
      className="cl-row cl-file"
      role={flat ? 'option' : 'treeitem'}
      aria-selected={selected}
      aria-label={p}
      aria-level={flat ? undefined : depth + 1}
      aria-setsize={flat ? count : undefined}
      aria-posinset={flat ? index + 1 : undefined}
      title={p}
      data-testid="compare-file"
      style={{ ...common.style, paddingLeft: flat ? 8 : depth * INDENT + PAD + 20 }}
    >
      <span className="cl-badge" data-s={status} title={status} aria-label={status}>{STATUS_LETTER[status]}</span>
      <div className="cl-text">
        <div className="cl-name">{p.slice(at + 1)}</div>
        {flat && at > 0 && <div className="cl-folder">{shortFolder(p.slice(0, at))}</div>}
      </div>
    </div>
  );
});

export interface CompareFileListProps {
  view: 'files' | 'tree';
  tree: readonly TreeNode[];
  flat: readonly string[];
  folded: ReadonlySet<string>;
  byPath: { get(path: string): FileStat | undefined };
  /** the file shown */
  current: string | null;
  onSelect: (path: string) => void;
  onToggle: (folder: string) => void;
}

interface WindowProps {
  rows: readonly FileRow[];
  h: number;
  byPath: { get(path: string): FileStat | undefined };
  current: string | null;
  focusAt: number;
}

/** The rows in view, and the focus row wherever it is; scrolling draws only this part again. */
const WindowRows = memo(function WindowRows({ rows, h, byPath, current, focusAt }: WindowProps) {
  // another row height changes the list's height, which the window's observer reads again
  const { ref, window: win } = useFixedWindow(rows.length, h);
  const shown = renderedRows(win, rows.length, [focusAt]);
  return (
    <div ref={ref as React.RefObject<HTMLDivElement>} className="cl-rows" data-rows={rows.length} style={{ height: rows.length * h }}>
      {shown.map((i) => {
        const r = rows[i];
        return (
          <Row
            key={rowKeyOf(r)}
            row={r}
            index={i}
            count={rows.length}
            top={i * h}
            height={h}
            stat={r.kind === 'file' ? byPath.get(r.path) : undefined}
            selected={r.kind === 'file' && r.path === current}
            tabStop={i === focusAt}
          />
        );
      })}
    </div>
  );
});

// Memoised: the diff's loading states render the view again and change nothing here.
export const CompareFileList = memo(function CompareFileList({ view, tree, flat, folded, byPath, current, onSelect, onToggle }: CompareFileListProps) {
  const rows = useMemo<FileRow[]>(
    () => (view === 'tree' ? treeRows(tree, folded) : flat.map((path) => ({ kind: 'file' as const, path, depth: null }))),
    [view, tree, flat, folded],
  );
  const h = view === 'tree' ? TREE_ROW_H : FLAT_ROW_H;
  // a row found by its key when asked (a search over rows that already exist), not a map of every row's key
  // made with each list: a comparison of thousands of files asks for one or two rows per drawing
  const indexOf = useMemo(() => keyFinder(rows, rowKeyOf), [rows]);
  const scroller = useRef<HTMLDivElement | null>(null);
  const theme = useTheme();
  // The row that takes Tab and keyboard moves: the last one moved to or clicked, else the shown file.
  const [focusKey, setFocusKey] = useState<string | null>(null);
  const focusAt = (focusKey !== null ? indexOf.get(focusKey) : undefined) ?? (current !== null ? indexOf.get(`f:${current}`) ?? 0 : 0);
  const wantFocus = useRef(false);

  /** Scrolls the least that brings row i into view. */
  const reveal = useCallback((i: number) => {
    const box = scroller.current;
    const list = box?.firstElementChild;
    if (!box || !list) return;
    const top = list.getBoundingClientRect().top - box.getBoundingClientRect().top + box.scrollTop + i * h;
    if (top < box.scrollTop) box.scrollTop = top;
    else if (top + h > box.scrollTop + box.clientHeight) box.scrollTop = top + h - box.clientHeight;
  }, [h]);

  // Switching between the list and the tree keeps the shown file in view (a new list starts at the top).
  const shownView = useRef(view);
  useLayoutEffect(() => {
    if (shownView.current === view) return;
    shownView.current = view;
    if (current !== null) reveal(indexOf.get(`f:${current}`) ?? 0);
  }, [view]); // eslint-disable-line react-hooks/exhaustive-deps

  // A row moved to by key takes the focus once it is drawn (it always is: the focus row is pinned).
  useLayoutEffect(() => {
    if (!wantFocus.current) return;
    wantFocus.current = false;
    scroller.current?.querySelector<HTMLElement>(`[data-i="${focusAt}"]`)?.focus({ preventScroll: true });
  });

  const activate = (i: number) => {
    const r = rows[i];
    setFocusKey(rowKeyOf(r));
    if (r.kind === 'folder') onToggle(r.path);
    else onSelect(r.path);
  };

  const rowIndex = (target: EventTarget) => {
    const el = (target as HTMLElement).closest<HTMLElement>('[data-i]');
    return el ? Number(el.dataset.i) : -1;
  };

  const onClick = (e: MouseEvent) => {
    const i = rowIndex(e.target);
    if (i >= 0 && i < rows.length) activate(i);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    const i = rowIndex(e.target);
    if (e.key === 'Enter' || e.key === ' ') {
      if (i < 0) return;
      e.preventDefault();
      e.stopPropagation();
      activate(i);
      return;
    }
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    const page = Math.floor((scroller.current?.clientHeight ?? 0) / h) - 1;
    const action = rowKey(rows, i, e.key, page);
    if (!action) return;
    e.preventDefault();
    if ('toggle' in action) {
      activate(action.toggle);
      return;
    }
    const r = rows[action.move];
    if (action.move !== i) wantFocus.current = true;
    setFocusKey(rowKeyOf(r));
    if (r.kind === 'file') onSelect(r.path);
    reveal(action.move);
  };

  return (
    <div ref={scroller} className="cl-frame" style={listVars(theme)} role={view === 'tree' ? 'tree' : 'listbox'} onClick={onClick} onKeyDown={onKeyDown}>
      <WindowRows rows={rows} h={h} byPath={byPath} current={current} focusAt={focusAt} />
    </div>
  );
});
