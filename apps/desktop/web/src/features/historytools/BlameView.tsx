// Blame of one file: who last changed each line, runs of one commit grouped, age as colour heat.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import ToggleButton from '@mui/material/ToggleButton';
import ToggleButtonGroup from '@mui/material/ToggleButtonGroup';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { alpha } from '@mui/material/styles';
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import * as api from '../../api/operations';
import { errorMessage } from '../../api/errors';
import type { BlameLine, ForgeRepo } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { formatRelativeTime } from '../../i18n/time';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { DialogFrame } from '../../ui/DialogFrame';
import { ErrorBanner } from '../../ui/ErrorBanner';
import { useVariableWindow } from '../../ui/useRowWindow';
import { renderedRows, VIRTUAL_THRESHOLD } from '../../ui/virtual';
import { blameHeat, blameRows, fromForgeBlame, UNCOMMITTED } from './rules';

export interface BlameViewProps {
  open: boolean;
  path: string;
  file: string;
  onClose: () => void;
  onOpenCommit: (oid: string) => void;
  onHistory?: (file: string) => void;
  /** the hosting repository of the open repository, when one is known */
  forgeRepo?: ForgeRepo | null;
  /** the revision the service blames (the current branch, else the default branch) */
  reference?: string;
}

const GRID = '220px 52px 1fr';

export function BlameView({ open, path, file, onClose, onOpenCommit, onHistory, forgeRepo = null, reference }: BlameViewProps) {
  const [lines, setLines] = useState<BlameLine[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [source, setSource] = useState<'local' | 'forge'>('local');
  const [forgeOffered, setForgeOffered] = useState(false);

  // Another file or service starts on the local blame, before any load runs for it.
  const [sourceFor, setSourceFor] = useState({ file, forgeRepo });
  if (sourceFor.file !== file || sourceFor.forgeRepo !== forgeRepo) {
    setSourceFor({ file, forgeRepo });
    setSource('local');
    setForgeOffered(false);
  }

  // The service's blame is offered only when the service says it can blame.
  useEffect(() => {
    if (!forgeRepo) return;
    let live = true;
    api.forgeCapabilities(forgeRepo).then(
      (caps) => { if (live) setForgeOffered(Array.isArray(caps) && caps.includes('Blame')); },
      () => undefined,
    );
    return () => { live = false; };
  }, [forgeRepo, file]);

  useEffect(() => {
    if (!open || !file) return;
    setLines(null);
    setError(null);
    let live = true;
    const load = source === 'forge' && forgeRepo ? api.forgeBlame(forgeRepo, reference || 'HEAD', file).then(fromForgeBlame) : api.blame(path, file);
    load.then((l) => { if (live) setLines(l); }, (e) => { if (live) setError(errorMessage(e)); });
    return () => { live = false; };
  }, [open, path, file, source, forgeRepo, reference]);

  const shaped = useMemo(() => (lines ? { heat: blameHeat(lines), ...blameRows(lines) } : null), [lines]);

  const row = (l: BlameLine, i: number): ReactNode => {
    const s = shaped!;
    const committed = !UNCOMMITTED.test(l.oid);
    const start = s.starts[i];
    const when = formatRelativeTime(l.authorTime);
    return (
      <Box
        key={i}
        data-testid="blame-row"
        onClick={committed ? () => onOpenCommit(l.oid) : undefined}
        sx={{ display: 'grid', gridTemplateColumns: GRID, height: s.heights[i], cursor: committed ? 'pointer' : 'default', borderTop: start && i > 0 ? 1 : 0, borderColor: 'divider', '&:hover': { bgcolor: 'action.hover' } }}
      >
        <Box sx={{ minWidth: 0, overflow: 'hidden' }}>
          {start && (
            <Tooltip placement="right" title={committed ? <>{l.summary}<br />{[l.author, when].join(' · ')}</> : translate('blame.notCommitted')}>
              <Box sx={(t) => ({ height: '100%', borderLeft: 3, borderColor: committed ? alpha(t.palette.primary.main, 0.25 + 0.75 * s.heat(l.authorTime)) : t.palette.divider, pl: 1, display: 'flex', flexDirection: 'column', justifyContent: 'center', minWidth: 0 })}>
                {committed ? (
                  <>
                    <Typography noWrap sx={{ fontWeight: 700, fontSize: '0.74rem', lineHeight: 1.2 }}>{l.summary}</Typography>
                    <Typography noWrap sx={{ fontSize: '0.66rem', color: 'text.secondary', lineHeight: 1.2 }}>{[l.oid.slice(0, 7), l.author, when].join(' · ')}</Typography>
                  </>
                ) : (
                  <Typography noWrap sx={{ fontSize: '0.7rem', color: 'text.secondary' }}>{translate('blame.notCommitted')}</Typography>
                )}
              </Box>
            </Tooltip>
          )}
        </Box>
        <Box sx={{ textAlign: 'right', pr: 1, color: 'text.disabled', bgcolor: 'action.hover', fontFamily: MONO, fontSize: '0.72rem', lineHeight: '24px' }}>{l.lineNo}</Box>
        <Box sx={{ fontFamily: MONO, fontSize: '0.76rem', whiteSpace: 'pre', lineHeight: '24px', pl: 1, overflow: 'hidden' }}>{l.content || ' '}</Box>
      </Box>
    );
  };

  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      maxWidth="lg"
      scroll
      testId="blame-view"
      title={<Box component="span" sx={{ fontFamily: MONO, fontSize: '1rem' }}>{file}</Box>}
      subtitle={translate('blame.title')}
      headerActions={
        <Box sx={{ display: 'flex', gap: 1, alignItems: 'center' }}>
          {lines && <Chip size="small" label={translate('blame.lineCount', { n: lines.length })} />}
          {forgeOffered && forgeRepo && (
            <Tooltip title={translate('blame.sourceHint')}>
              <ToggleButtonGroup size="small" exclusive value={source} onChange={(_, v) => v && setSource(v)} data-testid="blame-source">
                <ToggleButton value="local" sx={{ py: 0.25, px: 1.25, textTransform: 'none' }}>{translate('blame.sourceLocal')}</ToggleButton>
                <ToggleButton value="forge" sx={{ py: 0.25, px: 1.25, textTransform: 'none' }}>{translate('blame.sourceForge')}</ToggleButton>
              </ToggleButtonGroup>
            </Tooltip>
          )}
          {onHistory && <Button size="small" onClick={() => onHistory(file)} data-testid="blame-history">{translate('history.action')}</Button>}
        </Box>
      }
    >
      <ErrorBanner error={error} onClose={() => undefined} />
      {!error && lines === null && <Typography color="text.secondary" sx={{ py: 2 }}>{translate('blame.loading')}</Typography>}
      {lines && lines.length === 0 && <Typography color="text.secondary" sx={{ py: 2 }}>{translate('blame.empty')}</Typography>}
      {lines && lines.length > 0 && shaped && (
        <Box sx={{ maxHeight: '75vh', overflow: 'auto' }} data-testid="blame-body">
          {lines.length <= VIRTUAL_THRESHOLD ? lines.map(row) : <WindowedBlame lines={lines} tops={shaped.tops} row={row} />}
        </Box>
      )}
    </DialogFrame>
  );
}

function WindowedBlame({ lines, tops, row }: { lines: BlameLine[]; tops: Float64Array; row: (l: BlameLine, i: number) => ReactNode }) {
  const { ref, window: win } = useVariableWindow(tops);
  return (
    <Box ref={ref} style={{ height: tops[lines.length] }} sx={{ position: 'relative' }}>
      {renderedRows(win, lines.length).map((i) => (
        <Box key={i} style={{ position: 'absolute', top: tops[i], left: 0, right: 0 }}>{row(lines[i], i)}</Box>
      ))}
    </Box>
  );
}

export default BlameView;
