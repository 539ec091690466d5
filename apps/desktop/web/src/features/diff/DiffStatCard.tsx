// The per-file change summary of a change set: files changed, totals, and one row per file with its
// status badge, path and a five-block bar. Plain elements under one static style sheet (diffStat.css);
// a row is made from its statistics entry when drawn, so a change set of thousands of files costs its
// totals and the rows in view.
import { useTheme, type Theme } from '@mui/material/styles';
import { memo, useMemo, type CSSProperties } from 'react';
import { useFixedWindow } from '../../ui/useRowWindow';
import type { FileDiff, FileStat } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { contrastText } from '../../theme/colour';
import { radiusScale, STATUS_LETTER, statusColor, TYPE } from '../../theme/scales';
import { diffSheetVars } from './DiffParts';
import { displayPath, lineCounts, statBlocks, statusOfDiff, statusOfStat, type DiffStatus } from './rules';
import './diffStat.css';
import { perTheme } from '../../theme/perTheme';
import { PRINTABLE_ASCII } from '../../ui/warmText';

interface Row {
  path: string;
  oldPath: string | null;
  status: DiffStatus;
  added: number;
  deleted: number;
  binary: boolean;
}

const rowOfStat = (s: FileStat): Row => ({ path: s.path, oldPath: s.oldPath, status: statusOfStat(s), added: s.added, deleted: s.deleted, binary: s.binary });

function rowOfDiff(f: FileDiff): Row {
  const { added, removed } = lineCounts(f);
  return { path: f.path, oldPath: f.oldPath, status: statusOfDiff(f), added, deleted: removed, binary: f.binary };
}

/** The rows read by position, and the totals: one pass over the change set. */
interface Rows {
  length: number;
  at: (i: number) => Row;
  added: number;
  deleted: number;
}

export function summaryRows(stats?: readonly FileStat[], files?: readonly FileDiff[]): Rows {
  let added = 0;
  let deleted = 0;
  if (stats) {
    for (let i = 0; i < stats.length; i++) {
      added += stats[i].added;
      deleted += stats[i].deleted;
    }
    // made when first drawn and kept, so a drawn row keeps its object (its memo holds while scrolling)
    const made: Row[] = [];
    return { length: stats.length, at: (i) => (made[i] ??= rowOfStat(stats[i])), added, deleted };
  }
  const rows = (files ?? []).map(rowOfDiff);
  for (const r of rows) {
    added += r.added;
    deleted += r.deleted;
  }
  return { length: rows.length, at: (i) => rows[i], added, deleted };
}

/** Row height of the file list; past this many files only the rows in view are drawn. */
const STAT_ROW_H = 26;
const WINDOW_ABOVE = 200;
/** The list's maximum height (diffStat.css): its first window is that many rows, not a page's. */
const LIST_MAX_H = 240;

/** The height of the file list of a change set of n files. */
export const statListHeight = (n: number) => Math.min(LIST_MAX_H, n * STAT_ROW_H);

const STATUSES: readonly DiffStatus[] = ['added', 'modified', 'deleted', 'renamed', 'binary'];

/** The theme's values for diffStat.css (the diff lists' and the status badges'); one object per theme. */
const statSheetVars = perTheme((t: Theme): CSSProperties => {
  const badges: Record<string, string> = {};
  for (const s of STATUSES) {
    const bg = statusColor(t, s);
    badges[`--ds-${s}`] = bg;
    badges[`--ds-on-${s}`] = contrastText(bg);
  }
  const vars = {
    ...diffSheetVars(t),
    ...badges,
    '--ds-success': t.palette.success.main,
    '--ds-badge-radius': `${radiusScale(t.shape.borderRadius as number).inline}px`,
    '--ds-badge-size': TYPE.micro,
  } as CSSProperties;
  return vars;
});

const StatRow = memo(function StatRow({ r, onPick }: { r: Row; onPick?: (path: string) => void }) {
  const { blocks, green } = statBlocks(r.added, r.deleted);
  const title = translate(`diffstat.status.${r.status}`);
  return (
    <div className="ds-row" data-pick={onPick ? '' : undefined} onClick={onPick ? () => onPick(r.path) : undefined}>
      <span className="ds-badge" data-s={r.status} title={title} aria-label={title}>{STATUS_LETTER[r.status]}</span>
      <span className="ds-path" title={displayPath(r)}>{displayPath(r)}</span>
      {r.binary ? (
        <span className="ds-binary">{translate('diffstat.binary')}</span>
      ) : (
        <span className="ds-counts">
          <span className="ds-add">+{r.added}</span>
          <span className="ds-del">−{r.deleted}</span>
          <span className="ds-blocks" aria-hidden>
            {[0, 1, 2, 3, 4].map((i) => <span key={i} className="ds-block" data-b={i < green ? 'add' : i < blocks ? 'del' : undefined} />)}
          </span>
        </span>
      )}
    </div>
  );
});

function WindowedRows({ rows, onPick, parked }: { rows: Rows; onPick?: (path: string) => void; parked: boolean }) {
  const { ref, window: win } = useFixedWindow(rows.length, STAT_ROW_H, null, LIST_MAX_H, parked ? 'parked' : 'shown');
  const last = Math.min(win.last, rows.length);
  const shown = [];
  // named by place: the next change set (or the made-up one shown while it loads) writes into these rows
  for (let i = win.first; i < last; i++) shown.push(<StatRow key={i} r={rows.at(i)} onPick={onPick} />);
  return (
    <div ref={ref as React.RefObject<HTMLDivElement>}>
      <div style={{ height: win.first * STAT_ROW_H }} />
      {shown}
      <div style={{ height: (rows.length - last) * STAT_ROW_H }} />
    </div>
  );
}

let parkedStats: FileStat[] | null = null;
/** A made-up change set of many files (its rows windowed, as a big one's are), with every glyph of paths. */
function parkedSet(): FileStat[] {
  parkedStats ??= Array.from({ length: WINDOW_ABOVE + 1 }, (_, i) => ({
    path: i === 0 ? PRINTABLE_ASCII : `src/module-${i}/part-${i}.ts`, oldPath: null, status: i % 5 ? 'modified' : 'added', added: 1 + (i % 30), deleted: i % 12, binary: false,
  }));
  return parkedStats;
}

/**
 * pending: the frame of a change set still asked for (no counts, no rows yet); made-up rows are laid out
 * unseen meanwhile, so the answer's first screen mostly writes its texts into rows that exist.
 */
export const DiffStatCard = memo(function DiffStatCard({ stats, files, onPick, pending = false }: { stats?: readonly FileStat[]; files?: readonly FileDiff[]; onPick?: (path: string) => void; pending?: boolean }) {
  const theme = useTheme();
  const parked = pending && !stats?.length && !files?.length;
  const rows = useMemo(() => (parked ? summaryRows(parkedSet()) : summaryRows(stats, files)), [parked, stats, files]);
  const plain: React.ReactNode[] = [];
  if (rows.length <= WINDOW_ABOVE)
    for (let i = 0; i < rows.length; i++) {
      const r = rows.at(i);
      plain.push(<StatRow key={r.path} r={r} onPick={onPick} />);
    }
  return (
    <div data-testid={pending ? undefined : 'diffstat'} className="ds-card" style={statSheetVars(theme)}>
      <div className="ds-head">
        <span className="ds-title">{pending ? '\u00a0' : translate('diffstat.filesChanged', { n: rows.length })}</span>
        {!pending && <span className="ds-total ds-add">+{rows.added}</span>}
        {!pending && <span className="ds-total ds-del">−{rows.deleted}</span>}
      </div>
      <div className="ds-list" data-parked={parked ? '' : undefined} aria-hidden={parked || undefined}>
        {rows.length > WINDOW_ABOVE ? <WindowedRows rows={rows} onPick={onPick} parked={parked} /> : plain}
      </div>
    </div>
  );
});
