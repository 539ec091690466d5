// A plain read-only rendering of file diffs (stash previews, compare) until the shared multi-file diff
// view can take its place.
import Box from '@mui/material/Box';
import Typography from '@mui/material/Typography';
import { alpha } from '@mui/material/styles';
import type { FileDiff } from '../api/records';
import { displayPath, lineCounts } from '../features/diff/rules';
import { MONO_STACK as MONO } from '../theme/tokens';

export function SimpleDiff({ files, maxHeight = 360 }: { files: FileDiff[]; maxHeight?: number }) {
  return (
    <Box sx={{ display: 'flex', flexDirection: 'column', gap: 1, maxHeight, overflow: 'auto' }} data-testid="simple-diff">
      {files.map((f) => {
        const n = lineCounts(f);
        return (
          <Box key={f.path} sx={{ border: 1, borderColor: 'divider', borderRadius: 1, overflow: 'hidden' }}>
            <Box sx={{ display: 'flex', gap: 1, px: 1, py: 0.5, bgcolor: 'action.hover', fontFamily: MONO, fontSize: '0.74rem' }}>
              <Box sx={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{displayPath(f)}</Box>
              <Box component="span" sx={{ color: 'success.main' }}>+{n.added}</Box>
              <Box component="span" sx={{ color: 'error.main' }}>−{n.removed}</Box>
            </Box>
            {f.binary ? (
              <Typography variant="caption" color="text.secondary" sx={{ px: 1 }}>binary</Typography>
            ) : (
              f.hunks.flatMap((h, hi) => [
                <Box key={`h${hi}`} sx={{ fontFamily: MONO, fontSize: '0.7rem', color: 'text.secondary', px: 1, bgcolor: (t) => alpha(t.palette.info.main, 0.06) }}>
                  @@ −{h.oldStart} +{h.newStart} @@
                </Box>,
                ...h.lines.map((l, li) => (
                  <Box
                    key={`${hi}-${li}`}
                    sx={(t) => ({
                      display: 'flex', fontFamily: MONO, fontSize: '0.74rem', whiteSpace: 'pre', minHeight: 18,
                      bgcolor: l.kind === 'added' ? alpha(t.palette.success.main, 0.1) : l.kind === 'removed' ? alpha(t.palette.error.main, 0.1) : undefined,
                    })}
                  >
                    <Box component="span" sx={{ width: 18, flexShrink: 0, textAlign: 'center', color: 'text.secondary' }}>{l.kind === 'added' ? '+' : l.kind === 'removed' ? '−' : ''}</Box>
                    <span>{l.content.replace(/\n$/, '')}</span>
                  </Box>
                )),
              ])
            )}
          </Box>
        );
      })}
    </Box>
  );
}
