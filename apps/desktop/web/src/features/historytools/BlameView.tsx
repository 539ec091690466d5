// Blame of one file: who last changed each line, runs of one commit grouped, age as colour heat.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import ToggleButton from '@mui/material/ToggleButton';
import ToggleButtonGroup from '@mui/material/ToggleButtonGroup';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { alpha, useTheme, type Theme } from '@mui/material/styles';
import { memo, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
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
  const theme = useTheme();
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

  const sheet = useMemo(() => blameSheet(theme), [theme]);
  const openRef = useRef(onOpenCommit);
  openRef.current = onOpenCommit;
  const row = (l: BlameLine, i: number): ReactNode => {
    const s = shaped!;
    return <BlameRow key={i} line={l} first={i === 0} start={s.starts[i]} height={s.heights[i]} heat={s.heat(l.authorTime)} open={openRef} />;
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
        <Box sx={{ maxHeight: '75vh', overflow: 'auto', ...sheet }} data-testid="blame-body">
          {lines.length <= VIRTUAL_THRESHOLD ? lines.map(row) : <WindowedBlame lines={lines} tops={shaped.tops} row={row} />}
        </Box>
      )}
    </DialogFrame>
  );
}

/** The rows' rules, set once on the list: rows are plain elements, so drawing one makes no style. */
function blameSheet(t: Theme) {
  return {
    '& .bl-row': { display: 'grid', gridTemplateColumns: GRID, cursor: 'default' },
    '& .bl-row[data-committed]': { cursor: 'pointer' },
    '& .bl-row[data-run]': { borderTop: `1px solid ${t.palette.divider}` },
    '& .bl-row:hover': { backgroundColor: t.palette.action.hover },
    '& .bl-who': { minWidth: 0, overflow: 'hidden' },
    '& .bl-bar': {
      height: '100%', boxSizing: 'border-box', borderLeft: `3px solid ${t.palette.divider}`, paddingLeft: t.spacing(1), display: 'flex', flexDirection: 'column',
      justifyContent: 'center', minWidth: 0,
    },
    '& .bl-summary, & .bl-meta, & .bl-none': { margin: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' },
    '& .bl-summary': { fontWeight: 700, fontSize: '0.74rem', lineHeight: 1.2 },
    '& .bl-meta': { fontSize: '0.66rem', color: t.palette.text.secondary, lineHeight: 1.2 },
    '& .bl-none': { fontSize: '0.7rem', color: t.palette.text.secondary },
    '& .bl-no': { textAlign: 'right', paddingRight: t.spacing(1), color: t.palette.text.disabled, backgroundColor: t.palette.action.hover, fontFamily: MONO, fontSize: '0.72rem', lineHeight: '24px' },
    '& .bl-text': { fontFamily: MONO, fontSize: '0.76rem', whiteSpace: 'pre', lineHeight: '24px', paddingLeft: t.spacing(1), overflow: 'hidden' },
  } as const;
}

interface BlameRowProps {
  line: BlameLine;
  first: boolean;
  start: boolean;
  height: number;
  heat: number;
  open: { current: (oid: string) => void };
}

/** One line; a run's first line carries the commit, with its details in a tooltip. */
const BlameRow = memo(function BlameRow({ line: l, first, start, height, heat, open }: BlameRowProps) {
  const theme = useTheme();
  const committed = !UNCOMMITTED.test(l.oid);
  return (
    <div
      data-testid="blame-row"
      className="bl-row"
      data-committed={committed ? '' : undefined}
      data-run={start && !first ? '' : undefined}
      style={{ height }}
      onClick={committed ? () => open.current(l.oid) : undefined}
    >
      <div className="bl-who">
        {start && <RunCommit line={l} committed={committed} colour={committed ? alpha(theme.palette.primary.main, 0.25 + 0.75 * heat) : undefined} />}
      </div>
      <div className="bl-no">{l.lineNo}</div>
      <div className="bl-text">{l.content || ' '}</div>
    </div>
  );
});

function RunCommit({ line: l, committed, colour }: { line: BlameLine; committed: boolean; colour?: string }) {
  const when = formatRelativeTime(l.authorTime);
  return (
    <Tooltip placement="right" title={committed ? <>{l.summary}<br />{[l.author, when].join(' · ')}</> : translate('blame.notCommitted')}>
      <div className="bl-bar" style={colour ? { borderLeftColor: colour } : undefined}>
        {committed ? (
          <>
            <p className="bl-summary">{l.summary}</p>
            <p className="bl-meta">{[l.oid.slice(0, 7), l.author, when].join(' · ')}</p>
          </>
        ) : (
          <p className="bl-none">{translate('blame.notCommitted')}</p>
        )}
      </div>
    </Tooltip>
  );
}

function WindowedBlame({ lines, tops, row }: { lines: BlameLine[]; tops: Float64Array; row: (l: BlameLine, i: number) => ReactNode }) {
  const { ref, window: win } = useVariableWindow(tops);
  return (
    <Box ref={ref} style={{ height: tops[lines.length] }} sx={{ position: 'relative' }}>
      {renderedRows(win, lines.length).map((i) => (
        <div key={i} style={{ position: 'absolute', top: tops[i], left: 0, right: 0 }}>{row(lines[i], i)}</div>
      ))}
    </Box>
  );
}

export default BlameView;
