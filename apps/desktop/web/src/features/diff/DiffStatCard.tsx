// The per-file change summary of a change set: files changed, totals, and one row per file with its
// status badge, path and a five-block bar.
import Box from '@mui/material/Box';
import { useTheme } from '@mui/material/styles';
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

export function DiffStatCard({ stats, files, onPick }: { stats?: readonly FileStat[]; files?: readonly FileDiff[]; onPick?: (path: string) => void }) {
  const theme = useTheme();
  const rows = rowsOf(stats, files);
  const added = rows.reduce((n, r) => n + r.added, 0);
  const deleted = rows.reduce((n, r) => n + r.deleted, 0);
  return (
    <Box data-testid="diffstat" sx={{ border: 1, borderColor: 'divider', borderRadius: 1, overflow: 'hidden', fontSize: 12.5 }}>
      <Box sx={{ display: 'flex', gap: 1.5, px: 1.5, py: 0.75, bgcolor: 'action.hover', fontWeight: 600 }}>
        <span style={{ flex: 1 }}>{translate('diffstat.filesChanged', { n: rows.length })}</span>
        <Box component="span" sx={{ fontFamily: MONO_STACK, fontWeight: 700, color: 'success.main' }}>+{added}</Box>
        <Box component="span" sx={{ fontFamily: MONO_STACK, fontWeight: 700, color: 'error.main' }}>−{deleted}</Box>
      </Box>
      <Box sx={{ maxHeight: 240, overflowY: 'auto' }}>
        {rows.map((r) => {
          const { blocks, green } = statBlocks(r.added, r.deleted);
          return (
            <Box
              key={r.path}
              onClick={onPick ? () => onPick(r.path) : undefined}
              sx={{ display: 'flex', alignItems: 'center', gap: 1, px: 1.5, py: 0.35, borderTop: 1, borderColor: 'divider', cursor: onPick ? 'pointer' : undefined, '&:hover': onPick ? { bgcolor: 'action.hover' } : undefined }}
            >
              <FileStatusBadge status={r.status} title={translate(`diffstat.status.${r.status}`)} />
              <Box component="span" title={displayPath(r)} sx={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', fontFamily: MONO_STACK, fontSize: 12 }}>
                {displayPath(r)}
              </Box>
              {r.binary ? (
                <Box component="span" sx={{ color: 'text.secondary' }}>{translate('diffstat.binary')}</Box>
              ) : (
                <Box component="span" sx={{ display: 'flex', alignItems: 'center', gap: 0.75, fontFamily: MONO_STACK, fontSize: 11.5 }}>
                  <Box component="span" sx={{ color: 'success.main' }}>+{r.added}</Box>
                  <Box component="span" sx={{ color: 'error.main' }}>−{r.deleted}</Box>
                  <Box component="span" sx={{ display: 'flex', gap: '1px' }} aria-hidden>
                    {[0, 1, 2, 3, 4].map((i) => (
                      <Box key={i} component="span" sx={{ width: 7, height: 7, borderRadius: '1px', bgcolor: i < green ? theme.palette.success.main : i < blocks ? theme.palette.error.main : theme.palette.action.disabledBackground }} />
                    ))}
                  </Box>
                </Box>
              )}
            </Box>
          );
        })}
      </Box>
    </Box>
  );
}
