// The per-file change summary of a change set: files changed, totals, and one row per file with its
// status badge, path and a five-block bar.
import Box from '@mui/material/Box';
import { useTheme, type Theme } from '@mui/material/styles';
import { memo, useMemo } from 'react';
import { useFixedWindow } from '../../ui/useRowWindow';
import type { FileDiff, FileStat } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { FileStatusBadge } from '../../theme/FileStatusBadge';
import { MONO_STACK } from '../../theme/tokens';
import { displayPath, lineCounts, statBlocks, statusOfDiff, statusOfStat, type DiffStatus } from './rules';

interface Row {
  path: string;
  oldPath: string | null;
  status: DiffStatus;
  added: number;
  deleted: number;
  binary: boolean;
}

function rowsOf(stats?: readonly FileStat[], files?: readonly FileDiff[]): Row[] {
  if (stats) return stats.map((s) => ({ path: s.path, oldPath: s.oldPath, status: statusOfStat(s), added: s.added, deleted: s.deleted, binary: s.binary }));
  return (files ?? []).map((f) => {
    const { added, removed } = lineCounts(f);
    return { path: f.path, oldPath: f.oldPath, status: statusOfDiff(f), added, deleted: removed, binary: f.binary };
  });
}

/** Row height of the file list; past this many files only the rows in view are drawn. */
const STAT_ROW_H = 26;
const WINDOW_ABOVE = 200;

function cardSheet(t: Theme) {
  return {
    '& .ds-row': {
      display: 'flex', alignItems: 'center', gap: t.spacing(1), height: STAT_ROW_H, boxSizing: 'border-box', padding: t.spacing(0, 1.5),
      borderTop: `1px solid ${t.palette.divider}`,
    },
    '& .ds-row[data-pick]': { cursor: 'pointer' },
    '& .ds-row[data-pick]:hover': { backgroundColor: t.palette.action.hover },
    '& .ds-path': { flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', fontFamily: MONO_STACK, fontSize: 12 },
    '& .ds-binary': { color: t.palette.text.secondary },
    '& .ds-counts': { display: 'flex', alignItems: 'center', gap: t.spacing(0.75), fontFamily: MONO_STACK, fontSize: 11.5 },
    '& .ds-add': { color: t.palette.success.main },
    '& .ds-del': { color: t.palette.error.main },
    '& .ds-blocks': { display: 'flex', gap: '1px' },
    '& .ds-block': { width: 7, height: 7, borderRadius: '1px', backgroundColor: t.palette.action.disabledBackground },
    '& .ds-block[data-b="add"]': { backgroundColor: t.palette.success.main },
    '& .ds-block[data-b="del"]': { backgroundColor: t.palette.error.main },
  } as const;
}

const StatRow = memo(function StatRow({ r, onPick }: { r: Row; onPick?: (path: string) => void }) {
  const { blocks, green } = statBlocks(r.added, r.deleted);
  return (
    <div className="ds-row" data-pick={onPick ? '' : undefined} onClick={onPick ? () => onPick(r.path) : undefined}>
      <FileStatusBadge status={r.status} title={translate(`diffstat.status.${r.status}`)} />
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

function WindowedRows({ rows, onPick }: { rows: readonly Row[]; onPick?: (path: string) => void }) {
  const { ref, window: win } = useFixedWindow(rows.length, STAT_ROW_H);
  const last = Math.min(win.last, rows.length);
  const shown = [];
  for (let i = win.first; i < last; i++) shown.push(<StatRow key={rows[i].path} r={rows[i]} onPick={onPick} />);
  return (
    <div ref={ref as React.RefObject<HTMLDivElement>}>
      <div style={{ height: win.first * STAT_ROW_H }} />
      {shown}
      <div style={{ height: (rows.length - last) * STAT_ROW_H }} />
    </div>
  );
}

export function DiffStatCard({ stats, files, onPick }: { stats?: readonly FileStat[]; files?: readonly FileDiff[]; onPick?: (path: string) => void }) {
  const theme = useTheme();
  const sheet = useMemo(() => cardSheet(theme), [theme]);
  const rows = useMemo(() => rowsOf(stats, files), [stats, files]);
  const added = rows.reduce((n, r) => n + r.added, 0);
  const deleted = rows.reduce((n, r) => n + r.deleted, 0);
  return (
    <Box data-testid="diffstat" sx={{ border: 1, borderColor: 'divider', borderRadius: 1, overflow: 'hidden', fontSize: 12.5 }}>
      <Box sx={{ display: 'flex', gap: 1.5, px: 1.5, py: 0.75, bgcolor: 'action.hover', fontWeight: 600 }}>
        <span style={{ flex: 1 }}>{translate('diffstat.filesChanged', { n: rows.length })}</span>
        <Box component="span" sx={{ fontFamily: MONO_STACK, fontWeight: 700, color: 'success.main' }}>+{added}</Box>
        <Box component="span" sx={{ fontFamily: MONO_STACK, fontWeight: 700, color: 'error.main' }}>−{deleted}</Box>
      </Box>
      <Box sx={{ maxHeight: 240, overflowY: 'auto', ...sheet }}>
        {rows.length > WINDOW_ABOVE ? <WindowedRows rows={rows} onPick={onPick} /> : rows.map((r) => <StatRow key={r.path} r={r} onPick={onPick} />)}
      </Box>
    </Box>
  );
}
