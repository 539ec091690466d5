// The lane graph beside the commit table. The back end lays out rows, lanes and edges; this draws
// only the rows in view (plus a margin) and the edges that meet them.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import CircularProgress from '@mui/material/CircularProgress';
import Divider from '@mui/material/Divider';
import GlobalStyles from '@mui/material/GlobalStyles';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import Typography from '@mui/material/Typography';
import { alpha, useTheme, type Theme } from '@mui/material/styles';
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { Commit, Layout, MergePreview, Oid, RepoRef } from '../../api/records';
import { onLocaleChange, translate } from '../../i18n/i18n';
import { formatAge, formatRelativeTime } from '../../i18n/time';
import { DEFAULT_GRAPH_COLUMNS, type GraphColumns } from '../../settings/keys';
import type { GraphDensity } from '../../settings/settings';
import { MONO_STACK } from '../../theme/tokens';
import { ColumnHeader } from '../../ui/ColumnHeader';
import { EmptyState } from '../../ui/States';
import { moveRowFocus } from '../../ui/rowKeys';
import { markQuery } from '../historytools/rules';
import { BranchCard, type BranchAction, type CardAt } from './BranchCard';
import { RefChip } from './RefChip';
import {
  DENSITY, OVERSCAN, branchInfo, columnTemplate, shownColumns, type DataColumn, drawingWidth, edgePath, laneAreaWidth, laneColor, laneX, refsByTarget, rowY, shortRefName, visibleRange,
  type DensityMetrics,
} from './rules';
import { GraphModel } from './model';
import { paintLanes, type LaneScene } from './laneCanvas';

/** How far the lanes' canvas reaches past the rows in range: a root's tail hangs below its row. */
const LANE_BLEED = 16;

export interface CommitGraphProps {
  layout: Layout;
  commits: Commit[];
  refs: RepoRef[];
  emptyMessage: ReactNode;
  selected?: Oid | null;
  onSelect?: (oid: Oid) => void;
  onOpenCommit?: (oid: Oid) => void;
  onFocus?: (oid: Oid) => void;
  collapsed?: ReadonlySet<Oid>;
  onToggleFold?: (merge: Oid) => void;
  onCommitContextMenu?: (oid: Oid, x: number, y: number) => void;
  matches?: ReadonlySet<Oid> | null;
  activeMatch?: Oid | null;
  highlight?: string;
  hasMore?: boolean;
  loadingMore?: boolean;
  onLoadMore?: () => void;
  onBranchAction?: (action: BranchAction, name: string) => void;
  forgeBranchStats?: ReadonlyMap<string, { ahead: number; behind: number }>;
  currentBranch?: string | null;
  defaultBranch?: string;
  onMergePreviewInto?: (target: string, source: string) => Promise<MergePreview>;
  onMergeBranches?: (source: string, target: string) => void;
  onRebaseBranchOnto?: (branch: string, onto: string) => void;
  columns?: GraphColumns;
  onColumnsChange?: (c: GraphColumns) => void;
  density: GraphDensity;
  onDensityChange?: (d: GraphDensity) => void;
}

interface Drag {
  source: string;
  target: string | null;
  preview: MergePreview | null;
}

interface RowActions {
  hover: (oid: Oid | null) => void;
  open: (oid: Oid) => void;
  focus: (oid: Oid) => void;
  contextMenu: ((oid: Oid, x: number, y: number) => void) | null;
  refMenu: (oid: Oid, anchor: HTMLElement) => void;
  toggleFold: (oid: Oid) => void;
  dragStart: (name: string) => void;
  dragOver: (name: string) => void;
  drop: (name: string, x: number, y: number) => void;
  dragEnd: () => void;
}

function Marked({ text, query }: { text: string; query?: string }) {
  const parts = query ? markQuery(text, query) : null;
  if (!parts || (parts.length === 1 && !parts[0].hit)) return <>{text}</>;
  return <>{parts.map((p, i) => (p.hit ? <mark key={i} className="gr-mark">{p.text}</mark> : p.text))}</>;
}

// Date#toLocaleString builds a new formatter on every call; this is the same format, built once and
// only when a date is hovered.
let dateTime: Intl.DateTimeFormat | null = null;
const dateTimeText = (d: Date) =>
  (dateTime ??= new Intl.DateTimeFormat(undefined, { year: 'numeric', month: 'numeric', day: 'numeric', hour: 'numeric', minute: 'numeric', second: 'numeric' })).format(d);

// The locale's age formatters take tens of milliseconds to build the first time: they are built while
// the page is idle (again after a change of language), not while the first rows of a history are drawn.
const warmAges = () =>
  setTimeout(() => {
    const now = Date.now() / 1000;
    for (const age of [120, 7200, 172800, 1209600, 63072000]) formatAge(now - age);
  }, 0);
if (typeof window !== 'undefined') {
  warmAges();
  onLocaleChange(warmAges);
}

const cellText = { overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', minWidth: 0 } as const;

/**
 * The list's styles as one sheet per theme: rows and the frames around them are plain elements with
 * these class names, so drawing or scrolling rows computes no style and adds no style rule.
 */
function graphSheet(t: Theme) {
  const hover = t.palette.action.hover;
  const sheet: Record<string, Record<string, string | number>> = {
    '.gr-frame': { flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column' },
    '.gr-scroll': { flex: 1, minHeight: 0, overflow: 'auto', position: 'relative' },
    '.gr-list': { position: 'relative', minWidth: '100%' },
    '.gr-lanes': { position: 'absolute', left: 0, top: 0, overflow: 'hidden', pointerEvents: 'none' },
    '.gr-lanes svg': { pointerEvents: 'auto' },
    '.gr-lanes .gr-paint': { position: 'absolute', left: 0, display: 'block' },
    // a row's size never depends on its content: its layout and paint stay inside it
    '.gr-list .gr-row': { position: 'absolute', left: 0, right: 0, display: 'flex', alignItems: 'center', cursor: 'default', transition: 'opacity 120ms', outline: 'none', contain: 'strict' },
    '.gr-list .gr-row[data-dimmed]': { opacity: 0.35 },
    '.gr-list .gr-row[aria-selected="true"], .gr-list .gr-row[data-hovered]': { backgroundColor: hover },
    '.gr-list .gr-row[data-active]': { backgroundColor: t.palette.action.selected, boxShadow: `inset 0 0 0 1.5px ${t.palette.primary.main}` },
    '.gr-list .gr-row:focus-visible': { boxShadow: `inset 0 0 0 2px ${t.palette.primary.main}` },
    '.gr-list .gr-cells': { flex: 1, minWidth: 0, display: 'grid', alignItems: 'center', padding: `0 ${t.spacing(1.5)}`, columnGap: t.spacing(1.25) },
    '.gr-list .gr-subject': { display: 'flex', alignItems: 'center', gap: t.spacing(0.75), minWidth: 0, overflow: 'hidden' },
    '.gr-list .gr-text': cellText,
    '.gr-list .gr-summary': { flexShrink: 1, fontWeight: 400 },
    '.gr-list .gr-row[aria-selected="true"] .gr-summary': { fontWeight: 600 },
    '.gr-list .gr-more': {
      fontFamily: MONO_STACK, padding: `0 ${t.spacing(0.6)}`, display: 'inline-flex', alignItems: 'center',
      border: `1px solid ${t.palette.divider}`, color: t.palette.text.secondary, cursor: 'pointer', flexShrink: 0,
    },
    '.gr-list .gr-fold': { fontWeight: 700, cursor: 'pointer', flexShrink: 0 },
    '.gr-list .gr-sha': { fontFamily: MONO_STACK, color: t.palette.text.secondary },
    '.gr-list .gr-author': { color: t.palette.text.secondary },
    '.gr-list .gr-date': { textAlign: 'right', color: t.palette.text.secondary },
    '.gr-list .gr-mark': { backgroundColor: alpha(t.palette.warning.main, 0.38), color: 'inherit', borderRadius: '3px', padding: '0 1px' },
  };
  for (const [name, m] of Object.entries(DENSITY)) {
    const d = `.gr-list[data-density="${name}"]`;
    sheet[`${d} .gr-row`] = { fontSize: m.textSize };
    sheet[`${d} .gr-more`] = { fontSize: m.chipFont, height: m.chipHeight, borderRadius: `${m.chipHeight / 2}px` };
    sheet[`${d} .gr-fold`] = { fontSize: m.chipFont + 0.5 };
    sheet[`${d} .gr-sha, ${d} .gr-date`] = { fontSize: m.textSize - 1.5 };
  }
  return sheet;
}

const GraphSheet = memo(function GraphSheet() {
  return <GlobalStyles styles={graphSheet} />;
});

/**
 * The rows' events, handled once by the list: a row's element says which commit it shows (data-oid), so
 * rendering a row makes no handler of its own (a fling renders a screen of rows per frame).
 */
function rowEvents(actions: { current: RowActions }, commitOf: (oid: Oid) => Commit | undefined, refsOf: (oid: Oid) => RepoRef[] | undefined) {
  const rowOf = (t: EventTarget | null) => (t instanceof Element ? (t.closest('.gr-row') as HTMLElement | null) : null);
  // the row last pointed at: moving over its own cells (or rows scrolled under a still pointer into the
  // same one) asks for no render
  let over: string | null = null;
  const hover = (oid: string | null) => {
    if (oid === over) return;
    over = oid;
    actions.current.hover(oid);
  };
  // The one cell with a title: the one last pointed at, titled for the commit its row showed then.
  let titled: { el: HTMLElement; oid: string } | null = null;
  const untitle = () => {
    titled?.el.removeAttribute('title');
    titled = null;
  };
  const title = (cell: HTMLElement, c: Commit): string | undefined => {
    const kind = cell.classList;
    if (kind.contains('gr-summary')) return c.summary;
    if (kind.contains('gr-sha')) return c.oid;
    if (kind.contains('gr-author')) return c.author.email ? `${c.author.name} <${c.author.email}>` : c.author.name;
    if (kind.contains('gr-date')) return `${dateTimeText(new Date(c.author.time * 1000))} · ${formatRelativeTime(c.author.time)}`;
    if (kind.contains('gr-more')) return (refsOf(c.oid) ?? []).slice(1).map((r) => shortRefName(r.name)).join('\n');
    return undefined;
  };
  const handlers = {
    onPointerOver: (e: React.PointerEvent) => {
      const row = rowOf(e.target);
      const oid = row?.dataset.oid ?? null;
      hover(oid);
      const cell = (e.target as Element).closest?.('.gr-text, .gr-more') as HTMLElement | null;
      const c = cell && oid ? commitOf(oid) : undefined;
      if (titled?.el === cell && titled.oid === oid) return;
      untitle();
      const text = cell && c ? title(cell, c) : undefined;
      if (cell && oid && text !== undefined) {
        cell.title = text;
        titled = { el: cell, oid };
      }
    },
    onPointerLeave: () => hover(null),
    onClick: (e: React.MouseEvent) => {
      const row = rowOf(e.target);
      const oid = row?.dataset.oid;
      if (!oid) return;
      const more = (e.target as Element).closest('.gr-more');
      if (more) actions.current.refMenu(oid, more as HTMLElement);
      else if ((e.target as Element).closest('.gr-fold')) actions.current.toggleFold(oid);
      else actions.current.open(oid);
    },
    onKeyDown: (e: React.KeyboardEvent<HTMLElement>) => {
      const oid = rowOf(e.target)?.dataset.oid;
      if (!oid) return;
      if (e.key === 'Enter' || e.key === ' ') {
        e.preventDefault();
        actions.current.open(oid);
      } else moveRowFocus(e, e.currentTarget);
    },
    onContextMenu: (e: React.MouseEvent) => {
      const oid = rowOf(e.target)?.dataset.oid;
      const menu = actions.current.contextMenu;
      if (!oid || !menu) return;
      e.preventDefault();
      menu(oid, e.clientX, e.clientY);
    },
  };
  return {
    handlers,
    /** After a render: a titled cell whose row now shows another commit loses its title. */
    recheck: () => {
      if (titled && titled.el.closest<HTMLElement>('.gr-row')?.dataset.oid !== titled.oid) untitle();
    },
  };
}

interface RowProps {
  commit: Commit;
  row: number;
  rowHeight: number;
  /** The data columns shown, space-separated. */
  shown: string;
  template: string;
  laneW: number;
  tail: number;
  refs: RepoRef[] | undefined;
  laneOfRef: (r: RepoRef) => number;
  selected: boolean;
  hovered: boolean;
  dimmed: boolean;
  active: boolean;
  query?: string;
  /** A folded run's hidden commits, drawn in its lane's colour; 0 for a row that is no folded merge. */
  foldCount: number;
  foldLane: number;
  m: DensityMetrics;
  dragOn: boolean;
  dropOutline?: string;
  actions: { current: RowActions };
}

const GraphRow = memo(function GraphRow({ commit, row, rowHeight, shown, template, laneW, tail, refs, laneOfRef, selected, hovered, dimmed, active, query, foldCount, foldLane, m, dragOn, dropOutline, actions }: RowProps) {
  const primary = refs?.[0];
  const more = refs ? refs.length - 1 : 0;
  const isLocal = primary?.kind === 'local_branch';
  const primaryName = primary ? shortRefName(primary.name) : '';
  // The cells' titles are set when pointed at (rowEvents): a fling that shows a new screen per frame
  // writes only texts and the row's offset.
  return (
    <div
      className="gr-row"
      role="option"
      tabIndex={0}
      aria-selected={selected}
      data-testid="commit-row"
      data-oid={commit.oid}
      data-active={active || undefined}
      data-hovered={(hovered && !active) || undefined}
      data-dimmed={dimmed || undefined}
      // pointer, click, key and menu events are the list's (rowEvents): no handlers made per row
      // the lane area and the density button's column as padding: fewer elements per row to create
      style={{ top: row * rowHeight, height: rowHeight, paddingLeft: laneW, paddingRight: tail }}
    >
      <div className="gr-cells" style={{ gridTemplateColumns: template }}>
        <div className="gr-subject">
          <span className="gr-text gr-summary">{query ? <Marked text={commit.summary} query={query} /> : commit.summary}</span>
          {primary && (
            <RefChip
              repoRef={primary}
              color={laneColor(laneOfRef(primary))}
              maxWidth={220}
              shrink
              height={m.chipHeight}
              fontSize={m.chipFont}
              flat={m.flatChips}
              onClick={() => actions.current.focus(primary.target)}
              outline={dropOutline}
              draggable={dragOn && isLocal}
              onDragStart={dragOn && isLocal ? (e) => { e.dataTransfer.setData('text/plain', primaryName); e.dataTransfer.effectAllowed = 'move'; actions.current.dragStart(primaryName); } : undefined}
              onDragEnd={dragOn && isLocal ? () => actions.current.dragEnd() : undefined}
              onDrop={dragOn && isLocal ? (e) => { e.preventDefault(); actions.current.drop(primaryName, e.clientX, e.clientY); } : undefined}
            />
          )}
          {more > 0 && (
            // its list of names is its title once pointed at (rowEvents)
            <span className="gr-more" data-testid="more-refs">+{more}</span>
          )}
          {foldCount > 0 && (
            <span className="gr-fold" data-testid="fold-count" style={{ color: laneColor(foldLane) }}>
              +{foldCount}
            </span>
          )}
        </div>
        {shown.includes('sha') && (
          <span className="gr-text gr-sha">{query ? <Marked text={commit.oid.slice(0, 7)} query={query} /> : commit.oid.slice(0, 7)}</span>
        )}
        {shown.includes('author') && (
          <span className="gr-text gr-author">{query ? <Marked text={commit.author.name} query={query} /> : commit.author.name}</span>
        )}
        {shown.includes('date') && <span className="gr-text gr-date">{formatAge(commit.author.time)}</span>}
      </div>
    </div>
  );
});

// Memoised: the rows are the costliest part of the window, and most renders above change nothing here.
export const CommitGraph = memo(function CommitGraph(props: CommitGraphProps) {
  const { layout, commits, refs, emptyMessage, selected = null, collapsed, matches, activeMatch = null, highlight, density } = props;
  const theme = useTheme();
  const paper = theme.palette.background.paper;
  const m = DENSITY[density];
  const rh = m.rowHeight;
  const [ownColumns, setOwnColumns] = useState<GraphColumns>(DEFAULT_GRAPH_COLUMNS);
  const columns = props.columns ?? ownColumns;
  const setColumns = props.onColumnsChange ?? setOwnColumns;

  const scroller = useRef<HTMLDivElement>(null);
  // width 0 until the list is measured: every column shows meanwhile; the first screen draws without
  // the margin rows (and edge hit paths), which follow with the list's measured size after the paint
  const [view, setView] = useState({ top: 0, height: typeof window === 'undefined' ? 800 : window.innerHeight || 800, width: 0, bare: true });
  const [hovered, setHovered] = useState<Oid | null>(null);
  const [hoverBranch, setHoverBranch] = useState<string | null>(null);
  const [card, setCard] = useState<CardAt | null>(null);
  const [refMenu, setRefMenu] = useState<{ oid: Oid; anchor: HTMLElement } | null>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const [dragMenu, setDragMenu] = useState<{ source: string; target: string; x: number; y: number; preview: MergePreview | null } | null>(null);

  // The whole-history structures are built for the rows on screen first, the rest in slices after the
  // paint; every read below builds what it needs, so rows look the same before and after.
  const model = useMemo(() => new GraphModel(layout, commits, refs), [layout, commits, refs]);
  // drawn again once built: edges into rows below the first screen get their branch names then, and
  // rows of a jump below the built bands show once the build reaches them
  const [, setBuilt] = useState(0);
  const wanted = useRef({ to: 0, short: false });
  const segByMerge = useMemo(() => new Map(layout.foldable.map((s) => [s.merge, s])), [layout.foldable]);
  const byTarget = useMemo(() => refsByTarget(refs), [refs]);
  const info = useMemo(() => branchInfo(refs, layout.foldable), [refs, layout.foldable]);
  useEffect(() => {
    if (model.complete) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // slices of a few milliseconds, so scrolling and input run between them
    const slice = () => {
      const done = model.advance(performance.now() + 6);
      const w = wanted.current;
      if (done || (w.short && model.builtRows >= w.to)) {
        w.short = false;
        setBuilt(model.builtRows);
      }
      if (!done) timer = setTimeout(slice, 0);
    };
    const frame = typeof requestAnimationFrame === 'function' ? requestAnimationFrame(() => void (timer = setTimeout(slice, 0))) : undefined;
    if (frame === undefined) timer = setTimeout(slice, 0);
    return () => {
      if (frame !== undefined) cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [model]);

  const n = layout.commits.length;
  const [from, wantTo] = visibleRange(view.top, view.height, n, rh, view.bare ? 0 : OVERSCAN);
  // Rows show once their band is built: a jump far below the built rows builds toward them for a few
  // milliseconds per frame (the background build does the rest) instead of in one long task.
  const reached = model.reach(wantTo, performance.now() + 8);
  const to = reached ? wantTo : Math.max(from, Math.min(wantTo, model.builtRows));
  wanted.current = { to: wantTo, short: !reached };
  // Rows and drawing are keyed by slot (row modulo the most rows a range holds): a row that stays in
  // view keeps its elements, and a row coming into view takes over the elements of one that left, so
  // scrolling updates elements instead of creating and discarding a screen of them per frame.
  const pool = Math.ceil(view.height / rh) + 2 * OVERSCAN + 2;
  const drawW = drawingWidth(layout.laneCount);
  const laneW = laneAreaWidth(layout.laneCount, columns.lanes);
  // the same tracks as the column header: lane area, a padded grid of four columns, the density button
  const tail = props.onDensityChange ? 28 : 0;
  // in a narrow window the date, then the author, then the SHA give way so the summary stays readable
  // (the grid's padding is 12 px a side, its gap 10 px)
  const shownKey = shownColumns(view.width > 0 ? view.width - laneW - tail - 24 : 0, columns, 10).join(' ');
  const shown = useMemo(() => (shownKey ? (shownKey.split(' ') as DataColumn[]) : []), [shownKey]);
  const template = columnTemplate(shown, columns);

  // the viewport: store a scroll only when it changes the range
  const bareRef = useRef(view.bare);
  bareRef.current = view.bare;
  const rangeRef = useRef<[number, number, number]>([from, to, view.height]);
  rangeRef.current = [from, to, view.height];
  const settle = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(settle.current), []);
  const onScroll = useCallback(() => {
    const el = scroller.current;
    if (!el) return;
    const [f, t] = visibleRange(el.scrollTop, el.clientHeight, n, rh);
    const [pf, pt, ph] = rangeRef.current;
    // A step past the whole range (a fling, a jump) draws the screen without the margin rows, which a
    // scroll that fast never shows; they follow once the scrolling settles.
    const jump = f >= pt || t <= pf;
    if (jump) {
      clearTimeout(settle.current);
      settle.current = setTimeout(() => setView((v) => (v.bare ? { ...v, bare: false } : v)), 120);
    }
    if (f !== pf || t !== pt || el.clientHeight !== ph) setView((v) => ({ ...v, top: el.scrollTop, height: el.clientHeight, bare: jump }));
  }, [n, rh]);
  // A list measured before it had rows (the workspace's frame is built while an opening's graph is on its
  // way) draws its first rows bare too, and gets the margins a frame after them.
  const empty = n === 0;
  const emptyRef = useRef(empty);
  emptyRef.current = empty;
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const update = () => setView((v) => ({ top: el.scrollTop, height: el.clientHeight, width: el.clientWidth, bare: v.bare && emptyRef.current }));
    // The observer reports the first size after the page's own layout; reading it here would force a
    // layout of the whole page before the first paint (the rows of a window-high view cover it meanwhile).
    if (typeof ResizeObserver === 'undefined') return void update();
    const ro = new ResizeObserver(update);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
  useEffect(() => {
    if (empty || typeof requestAnimationFrame !== 'function') return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => void (timer = setTimeout(() => setView((v) => (v.bare ? { ...v, bare: false } : v)), 0)));
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [empty]);

  // A focused row whose element was taken over by a row coming into view loses focus, as it would if
  // its element were removed (Enter must not open the commit now shown there).
  const focusedRow = useRef<string | null>(null);
  useLayoutEffect(() => {
    const a = document.activeElement as HTMLElement | null;
    if (a?.dataset.testid === 'commit-row' && a.dataset.oid !== focusedRow.current && scroller.current?.contains(a)) a.blur();
  });

  // the active search match is scrolled to the middle
  useEffect(() => {
    if (!activeMatch) return;
    const row = model.rowOf(activeMatch);
    const el = scroller.current;
    if (row === undefined || !el) return;
    el.scrollTo?.({ top: Math.max(0, row * rh + rh / 2 - el.clientHeight / 2), behavior: 'smooth' });
  }, [activeMatch, model, rh]);

  // the card closes on Escape while it is open
  useEffect(() => {
    if (!card) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.stopPropagation();
        setCard(null);
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [card]);

  const dragOn = !!(props.onMergePreviewInto && props.onMergeBranches && props.onRebaseBranchOnto);
  const latest = useRef(props);
  latest.current = props;
  const dragRef = useRef(drag);
  dragRef.current = drag;
  const actions = useRef<RowActions>(null as unknown as RowActions);
  actions.current = {
    // rows passing under a still pointer while a fling runs do not light up one by one
    hover: (oid) => {
      if (!bareRef.current) setHovered(oid);
    },
    open: (oid) => {
      latest.current.onSelect?.(oid);
      latest.current.onOpenCommit?.(oid);
    },
    focus: (oid) => latest.current.onFocus?.(oid),
    contextMenu: latest.current.onCommitContextMenu ?? null,
    refMenu: (oid, anchor) => setRefMenu({ oid, anchor }),
    toggleFold: (oid) => latest.current.onToggleFold?.(oid),
    dragStart: (source) => setDrag({ source, target: null, preview: null }),
    dragOver: (target) => {
      const d = dragRef.current;
      if (!d || d.source === target || d.target === target) return;
      const next = { source: d.source, target, preview: null };
      dragRef.current = next;
      setDrag(next);
      latest.current.onMergePreviewInto?.(target, d.source).then(
        (preview) => setDrag((cur) => (cur && cur.target === target && cur.source === d.source ? { ...cur, preview } : cur)),
        () => undefined,
      );
    },
    drop: (target, x, y) => {
      const d = dragRef.current;
      setDrag(null);
      if (!d || d.source === target) return;
      setDragMenu({ source: d.source, target, x, y, preview: d.target === target ? d.preview : null });
    },
    dragEnd: () => setDrag(null),
  };
  const rowActions = actions;
  const listEvents = useMemo(() => rowEvents(actions, (oid) => model.commitOf(oid), (oid) => byTarget.get(oid)), [model, byTarget]);
  useLayoutEffect(() => listEvents.recheck());

  const laneOfRef = useCallback((r: RepoRef) => model.laneOf(r.target) ?? 1, [model]);
  const highlighted = card?.name ?? hoverBranch;
  const edges = model.edges(from, to);

  // An edge is named by the owner of its lane cell; a cell below the built rows (an edge into a parent far
  // down) is named once the build reaches it instead of building that far for the first screen.
  const edgeName = (e: { edge: { fromLane: number; toLane: number }; childRow: number; parentRow: number }) => {
    const [lane, row] = e.edge.fromLane === e.edge.toLane ? [e.edge.fromLane, e.childRow] : [e.edge.toLane, e.parentRow];
    return row < model.builtRows ? model.ownerOf(lane, row) : undefined;
  };

  const openCard = (name: string, ev: React.MouseEvent | null, mid: { x: number; y: number }) => {
    const el = scroller.current;
    if (ev && el) {
      const box = el.getBoundingClientRect();
      setCard({ name, x: ev.clientX - box.left + el.scrollLeft, y: ev.clientY - box.top + el.scrollTop });
    } else setCard({ name, ...mid });
  };

  // The edges and plain nodes are painted on the canvas (laneCanvas.ts) after each render; what takes
  // the pointer, the keyboard or a title is drawn as elements above it.
  const scene: LaneScene = {
    top: Math.max(0, from * rh - LANE_BLEED),
    height: 0,
    width: Math.min(drawW, laneW),
    rowHeight: rh,
    m,
    paper,
    highlighting: highlighted !== null,
    edges: [],
    nodes: [],
  };
  scene.height = Math.max(0, Math.min(n * rh + 12, to * rh + LANE_BLEED) - scene.top);
  const hits: ReactNode[] = [];
  for (let slot = 0; slot < edges.length; slot++) {
    const pe = edges[slot];
    const name = edgeName(pe);
    const hi = highlighted !== null && name === highlighted;
    scene.edges.push({ fromLane: pe.edge.fromLane, toLane: pe.edge.toLane, childRow: pe.childRow, parentRow: pe.parentRow, color: laneColor(pe.edge.toLane), hi });
    // a fling draws no hit paths: nothing can be pointed at before it settles
    if (!name || view.bare) continue;
    hits.push(
      <path
        key={slot}
        d={edgePath(pe.edge.fromLane, pe.childRow, pe.edge.toLane, pe.parentRow, rh)}
        fill="none"
        stroke="transparent"
        strokeWidth={11}
        data-testid="edge-hit"
        data-branch={name}
        style={{ cursor: 'pointer' }}
        onPointerEnter={() => setHoverBranch(name)}
        onPointerLeave={() => setHoverBranch(null)}
        onClick={(e) => {
          e.stopPropagation();
          openCard(name, e, { x: (laneX(pe.edge.fromLane) + laneX(pe.edge.toLane)) / 2, y: (rowY(pe.childRow, rh) + rowY(pe.parentRow, rh)) / 2 });
        }}
      >
        {/* the name's tooltip while the branch is hovered: one element less per edge otherwise */}
        {hi && <title>{name}</title>}
      </path>,
    );
  }
  const toggles: ReactNode[] = [];
  for (let row = from; row < to; row++) {
    const lc = layout.commits[row];
    const c = model.commitAt(row);
    if (!lc || !c) continue;
    const color = laneColor(lc.lane);
    const dim = matches ? !matches.has(lc.oid) : false;
    const ring = selected === lc.oid ? 'selected' : hovered === lc.oid ? 'hovered' : null;
    const seg = segByMerge.get(lc.oid);
    if (!seg) {
      scene.nodes.push({ lane: lc.lane, row: lc.row, kind: c.parents.length === 0 ? 'root' : c.parents.length > 1 ? 'merge' : 'commit', color, dim, ring });
      continue;
    }
    // a foldable merge is a button: its halo and toggle are elements
    const x = laneX(lc.lane);
    const y = rowY(lc.row, rh);
    const r = m.foldRadius;
    const folded = collapsed?.has(lc.oid) ?? false;
    const title = translate(folded ? (seg.count === 1 ? 'graph.fold.show.one' : 'graph.fold.show') : seg.count === 1 ? 'graph.fold.collapse.one' : 'graph.fold.collapse', { n: seg.count, label: seg.label });
    const toggle = () => latest.current.onToggleFold?.(lc.oid);
    toggles.push(
      <g key={lc.oid} opacity={dim ? 0.25 : 1} data-oid={lc.oid}>
        <circle cx={x} cy={y} r={r + 2} fill={paper} stroke={ring ? color : 'none'} strokeWidth={ring === 'selected' ? 1.5 : 1} strokeOpacity={ring === 'selected' ? 0.9 : 0.4} />
        <g
          role="button"
          tabIndex={0}
          aria-expanded={!folded}
          aria-label={title}
          data-testid="fold-toggle"
          style={{ cursor: 'pointer' }}
          onClick={(e) => { e.stopPropagation(); toggle(); }}
          onKeyDown={(e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); toggle(); } }}
        >
          <title>{title}</title>
          <circle cx={x} cy={y} r={r} fill={folded ? color : paper} stroke={color} strokeWidth={1.75} />
          <line x1={x - 3} x2={x + 3} y1={y} y2={y} stroke={folded ? paper : color} strokeWidth={1.5} strokeLinecap="round" />
          {folded && <line x1={x} x2={x} y1={y - 3} y2={y + 3} stroke={paper} strokeWidth={1.5} strokeLinecap="round" />}
          <circle cx={x} cy={y} r={r + 3} fill="transparent" />
        </g>
      </g>,
    );
  }
  const canvas = useRef<HTMLCanvasElement>(null);
  useLayoutEffect(() => {
    if (canvas.current) paintLanes(canvas.current, scene);
  });

  const svg = (
    <svg
      width={drawW}
      height={n * rh + 12}
      style={{ position: 'absolute', left: 0, top: 0, overflow: 'visible' }}
      onClick={() => setCard(null)}
      data-testid="graph-svg"
    >
      {hits}
      {toggles}
      {model
        .markers(from, to)
        .map((mk, slot) => (
          <circle key={slot} cx={laneX(mk.lane)} cy={rowY(mk.row, rh)} r={2.8} fill={laneColor(mk.lane)} data-testid="run-end">
            <title>{mk.name}</title>
          </circle>
        ))}
    </svg>
  );

  const rows: ReactNode[] = [];
  for (let i = from; i < to; i++) {
    const c = model.commitAt(i);
    if (!c) continue;
    const seg = segByMerge.get(c.oid);
    const list = byTarget.get(c.oid);
    const primary = list?.[0];
    const isTarget = !!(drag && primary && primary.kind === 'local_branch' && drag.target === shortRefName(primary.name));
    const outline = isTarget
      ? drag!.preview === null
        ? theme.palette.primary.main
        : drag!.preview.clean
          ? theme.palette.success.main
          : theme.palette.warning.main
      : undefined;
    rows.push(
      <GraphRow
        key={i % pool}
        commit={c}
        row={i}
        rowHeight={rh}
        m={m}
        shown={shownKey}
        template={template}
        laneW={laneW}
        tail={tail}
        refs={list}
        laneOfRef={laneOfRef}
        selected={selected === c.oid}
        hovered={hovered === c.oid}
        dimmed={matches ? !matches.has(c.oid) : false}
        active={activeMatch === c.oid}
        query={matches ? highlight?.trim() : undefined}
        foldCount={seg && collapsed?.has(c.oid) ? seg.count : 0}
        foldLane={seg ? model.laneOf(c.oid) ?? 0 : 0}
        dragOn={dragOn}
        dropOutline={outline}
        actions={rowActions}
      />,
    );
  }

  const refMenuCommit = refMenu ? model.commitOf(refMenu.oid) : undefined;
  // Scrolling renders the graph again: the header and the menus are kept as they were unless their own
  // inputs change, so a scroll step renders rows and drawing only.
  const onDensityChange = props.onDensityChange;
  const header = useMemo(
    () => <ColumnHeader widths={columns} setWidths={setColumns} laneWidth={laneW} density={density} setDensity={onDensityChange} shown={shown} />,
    [columns, setColumns, laneW, density, onDensityChange, shown],
  );
  const menus = useMemo(
    () => (
      <>
        <Menu anchorEl={refMenu?.anchor ?? null} open={!!refMenu} onClose={() => setRefMenu(null)} data-testid="ref-menu">
          {refMenuCommit && (
            <MenuItem onClick={() => { setRefMenu(null); actions.current.open(refMenuCommit.oid); }} sx={{ fontWeight: 700, maxWidth: 360 }}>
              <Box component="span" sx={cellText}>{refMenuCommit.summary}</Box>
            </MenuItem>
          )}
          <Divider />
          {(refMenu ? byTarget.get(refMenu.oid) ?? [] : []).map((r) => (
            <MenuItem key={r.name} onClick={() => { setRefMenu(null); latest.current.onFocus?.(r.target); }}>
              <RefChip repoRef={r} color={laneColor(laneOfRef(r))} />
            </MenuItem>
          ))}
        </Menu>
        <Menu
          open={!!dragMenu}
          onClose={() => setDragMenu(null)}
          anchorReference="anchorPosition"
          anchorPosition={dragMenu ? { left: dragMenu.x, top: dragMenu.y } : undefined}
          data-testid="drag-menu"
        >
          {dragMenu && [
            <Box key="h" sx={{ px: 2, py: 0.75, fontFamily: MONO_STACK, fontSize: 12, fontWeight: 700 }}>{`${dragMenu.source} → ${dragMenu.target}`}</Box>,
            dragMenu.preview && (
              <Box key="p" sx={{ px: 2, pb: 0.75, fontSize: 12, color: dragMenu.preview.clean ? 'success.main' : 'warning.main' }}>
                {dragMenu.preview.clean ? translate('drag.cleanMerge') : translate('drag.willConflict', { n: dragMenu.preview.conflicts.length })}
              </Box>
            ),
            <Divider key="d" />,
            <MenuItem key="m" data-testid="drag-merge" onClick={() => { const d = dragMenu; setDragMenu(null); latest.current.onMergeBranches?.(d.source, d.target); }}>
              {translate('drag.merge', { source: dragMenu.source, target: dragMenu.target })}
            </MenuItem>,
            <MenuItem key="r" data-testid="drag-rebase" onClick={() => { const d = dragMenu; setDragMenu(null); latest.current.onRebaseBranchOnto?.(d.source, d.target); }}>
              {translate('drag.rebase', { source: dragMenu.source, target: dragMenu.target })}
            </MenuItem>,
          ]}
        </Menu>
      </>
    ),
    [refMenu, refMenuCommit, dragMenu, byTarget, laneOfRef],
  );

  return (
    <div className="gr-frame" data-testid="commit-graph">
      <GraphSheet />
      {header}
      <div
        ref={scroller}
        className="gr-scroll"
        onScroll={onScroll}
        data-testid="commit-list"
        // while a drag is over a target chip, the drop is allowed there only
        onDragOver={(e) => {
          const el = (e.target as HTMLElement).closest?.('[data-ref]') as HTMLElement | null;
          const name = el?.dataset.ref?.replace(/^refs\/heads\//, '');
          if (drag && el && el.dataset.ref?.startsWith('refs/heads/') && name && name !== drag.source) {
            actions.current.dragOver(name);
            e.preventDefault();
          }
        }}
      >
        {n === 0 ? (
          emptyMessage != null && <Box sx={{ pt: 6 }}>{emptyMessage}</Box>
        ) : (
          <div
            className="gr-list"
            data-density={density}
            role="listbox"
            aria-label={translate('workspace.history')}
            style={{ height: n * rh + 12 }}
            {...listEvents.handlers}
            onFocus={(e) => {
              const row = (e.target as HTMLElement).closest?.('[data-testid="commit-row"]') as HTMLElement | null;
              if (row) focusedRow.current = row.dataset.oid ?? null;
            }}
          >
            {rows}
            <div className="gr-lanes" style={{ width: laneW, height: n * rh + 12 }}>
              <canvas ref={canvas} className="gr-paint" data-testid="graph-lanes" style={{ top: scene.top, width: scene.width, height: scene.height }} />
              {svg}
            </div>
            {card && (
              <BranchCard
                at={card}
                info={info.get(card.name)}
                color={model.colorOf(card.name) ?? laneColor(1)}
                summary={(() => { const t = info.get(card.name)?.tip; return t ? model.commitOf(t)?.summary : undefined; })()}
                currentBranch={props.currentBranch ?? null}
                defaultBranch={props.defaultBranch ?? 'main'}
                forgeBranchStats={props.forgeBranchStats}
                onFocus={props.onFocus}
                onBranchAction={props.onBranchAction}
                onClose={() => setCard(null)}
              />
            )}
          </div>
        )}
        {props.hasMore && n > 0 && (
          <Box sx={{ display: 'flex', alignItems: 'center', gap: 1.5, px: 2, py: 1.25 }}>
            <Button size="small" variant="outlined" disabled={props.loadingMore} onClick={props.onLoadMore} data-testid="load-more" startIcon={props.loadingMore ? <CircularProgress size={12} /> : undefined}>
              {translate(props.loadingMore ? 'graph.loadingMore' : 'graph.loadMore')}
            </Button>
            <Typography variant="caption" color="text.secondary">{translate('graph.loadMoreShown', { n: commits.length })}</Typography>
          </Box>
        )}
      </div>
      {menus}
    </div>
  );
});

export function GraphEmpty() {
  return <EmptyState title={translate('graph.empty')} hint={translate('graph.emptyHint')} />;
}
