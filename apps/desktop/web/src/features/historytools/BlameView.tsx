// Blame of one file: who last changed each line, runs of one commit grouped, age as colour heat.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import ToggleButton from '@mui/material/ToggleButton';
import ToggleButtonGroup from '@mui/material/ToggleButtonGroup';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { alpha, decomposeColor, useTheme, type Theme } from '@mui/material/styles';
import { createContext, memo, useContext, useEffect, useMemo, useRef, useState, type ReactNode, type RefObject } from 'react';
import { flushSync } from 'react-dom';
import * as api from '../../api/operations';
import { errorMessage } from '../../api/errors';
import type { BlameLine, ForgeRepo } from '../../api/records';
import { currentLocale, translate } from '../../i18n/i18n';
import { formatRelativeTime } from '../../i18n/time';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { DialogFrame } from '../../ui/DialogFrame';
import { ErrorBanner } from '../../ui/ErrorBanner';
import { useVariableWindow } from '../../ui/useRowWindow';
import { renderedRows, VIRTUAL_THRESHOLD } from '../../ui/virtual';
import { afterPaint } from '../session/afterPaint';
import { blameHeat, blameShape, finishBlameShape, fromForgeBlame, ROW_H, UNCOMMITTED, type BlameShape } from './rules';
import { useSharedTip } from './useSharedTip';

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

const BAR_W = 220;
const NO_W = 52;

/** The list scrolls within this share of the window's height. */
const BODY_HEIGHT = 0.75;
/**
 * The list's box height: the rows shaped and drawn with the answer fill it (the first screen, no overscan;
 * rows are at least ROW_H high, which bounds their number).
 */
const boxHeight = () => window.innerHeight * BODY_HEIGHT;

/** The answer, read by the parts of the dialog that show it: only they are drawn again when it arrives. */
const Loaded = createContext<{ lines: BlameLine[] | null; error: string | null }>({ lines: null, error: null });

const Frame = memo(DialogFrame);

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
    // the rows are drawn in the task the answer arrives in, so no frame comes between them
    load.then((l) => { if (live) flushSync(() => setLines(l)); }, (e) => { if (live) setError(errorMessage(e)); });
    return () => { live = false; };
  }, [open, path, file, source, forgeRepo, reference]);

  // the relative-time formatter is made while the blame loads: the first one in a page takes milliseconds
  useEffect(() => {
    if (open) formatRelativeTime(0);
  }, [open]);

  const loaded = useMemo(() => ({ lines, error }), [lines, error]);
  const openRef = useRef(onOpenCommit);
  openRef.current = onOpenCommit;

  // the run's commit in full, in one tooltip shared by every run
  const { handlers: tipHandlers, tip } = useSharedTip((key) => {
    const l = lines?.[Number(key)];
    if (!l) return null;
    if (UNCOMMITTED.test(l.oid)) return translate('blame.notCommitted');
    return <>{l.summary}<br />{[l.author, formatRelativeTime(l.authorTime)].join(' · ')}</>;
  }, 'right');

  // The frame, header and list box stay as they are when the answer arrives; the parts reading it are drawn.
  // (another language draws them again)
  const locale = currentLocale();
  const title = useMemo(() => <Box component="span" sx={{ fontFamily: MONO, fontSize: '1rem' }}>{file}</Box>, [file]);
  const headerActions = useMemo(
    () => (
      <Box sx={{ display: 'flex', gap: 1, alignItems: 'center' }}>
        <LineCount />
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
    ),
    [forgeOffered, forgeRepo, source, onHistory, file, locale],
  );
  // The list's box keeps one size from the opening on, its contents laid out apart from the dialog: the
  // answer changes nothing around it, so its frame styles, lays out and paints only the rows.
  const body = useMemo(
    () => (
      <Box sx={{ height: `${BODY_HEIGHT * 100}vh`, overflow: 'auto', contain: 'strict', ...blameSheet(theme) }} data-testid="blame-body" {...tipHandlers}>
        <BlameStatus />
        <BlameLines open={openRef} />
      </Box>
    ),
    [theme, tipHandlers, locale],
  );

  return (
    <Loaded.Provider value={loaded}>
      <Frame open={open} onClose={onClose} maxWidth="lg" scroll testId="blame-view" title={title} subtitle={translate('blame.title')} headerActions={headerActions}>
        {body}
      </Frame>
      {tip}
    </Loaded.Provider>
  );
}

const HIDDEN = { display: 'flex', visibility: 'hidden' } as const;
const SHOWN = { display: 'flex' } as const;

/**
 * The line count's chip is made with the dialog and shown once the answer is there: only its text is
 * drawn then (a chip's first drawing makes its styles, milliseconds), and the header keeps its layout.
 */
function LineCount() {
  const locale = currentLocale();
  const chip = useMemo(() => <Chip size="small" label={<LineCountText key={locale} />} />, [locale]);
  const { lines } = useContext(Loaded);
  return <span style={lines ? SHOWN : HIDDEN} aria-hidden={lines ? undefined : true}>{chip}</span>;
}

function LineCountText() {
  const { lines } = useContext(Loaded);
  return <>{translate('blame.lineCount', { n: lines?.length ?? 0 })}</>;
}

/**
 * A row of each kind, hidden, while the blame loads: the rows' type faces at their sizes are set up and their
 * rules matched then, not in the frame that draws the answer.
 */
const WARM = (
  <div className="bl-row bl-warm" aria-hidden>
    <div className="bl-bar"><p className="bl-summary">Aa</p><p className="bl-meta">0 · Aa</p></div>
    <div className="bl-no">0</div>
    <div className="bl-text">Aa</div>
  </div>
);

function BlameStatus() {
  const { lines, error } = useContext(Loaded);
  return (
    <>
      <ErrorBanner error={error} onClose={() => undefined} />
      {!error && lines === null && <Typography color="text.secondary" sx={{ py: 2 }}>{translate('blame.loading')}</Typography>}
      {!error && lines === null && WARM}
      {lines && lines.length === 0 && <Typography color="text.secondary" sx={{ py: 2 }}>{translate('blame.empty')}</Typography>}
    </>
  );
}

/** The channels of an rgb colour (as alpha() writes them), so a bar's colour is made without parsing the theme's. */
function channels(colour: string): string {
  const { type, values } = decomposeColor(colour);
  return type === 'rgb' || type === 'rgba' ? values.slice(0, 3).join(', ') : '';
}

function BlameLines({ open }: { open: { current: (oid: string) => void } }) {
  const { lines } = useContext(Loaded);
  const theme = useTheme();
  const primary = useMemo(() => channels(theme.palette.primary.main), [theme]);

  // The first screen's rows are shaped when the answer arrives, the rest of the file after they are painted.
  const first = useMemo(
    () => (lines ? { lines, heat: blameHeat(lines), shape: lines.length <= VIRTUAL_THRESHOLD ? blameShape(lines) : blameShape(lines, Math.ceil(boxHeight() / ROW_H) + 1, boxHeight()) } : null),
    [lines],
  );
  const [rest, setRest] = useState<{ lines: BlameLine[]; shape: BlameShape } | null>(null);
  useEffect(() => {
    if (!first || first.shape.shaped === first.lines.length) return;
    return afterPaint(() => setRest({ lines: first.lines, shape: finishBlameShape(first.lines, first.shape) }));
  }, [first]);
  if (!lines || lines.length === 0 || !first) return null;
  const shape = rest?.lines === lines ? rest.shape : first.shape;

  const row = (l: BlameLine, i: number, top?: number): ReactNode => {
    const start = shape.starts[i] === 1;
    const committed = !UNCOMMITTED.test(l.oid);
    // the theme's primary colour at an alpha that grows with the run's age heat
    const a = 0.25 + 0.75 * first.heat(l.authorTime);
    const colour = start && committed ? (primary ? `rgba(${primary}, ${a})` : alpha(theme.palette.primary.main, a)) : undefined;
    return <BlameRow key={i} index={i} line={l} first={i === 0} start={start} committed={committed} top={top} height={shape.tops[i + 1] - shape.tops[i]} colour={colour} open={open} />;
  };
  // until the whole file is shaped, the window moves over the shaped rows only (the first screen)
  return lines.length <= VIRTUAL_THRESHOLD ? <>{lines.map((l, i) => row(l, i))}</> : <WindowedBlame lines={lines} tops={shape.tops} height={shape.height} settling={shape.shaped < lines.length} row={row} />;
}

/** The rows' rules, set once on the list: rows are plain elements, so drawing one makes no style. */
function blameSheet(t: Theme) {
  return {
    // three columns of 220 px, 52 px and the rest (flex lays out a screen of rows faster than a grid)
    '& .bl-row': { display: 'flex', cursor: 'default' },
    '& .bl-row > .bl-no:first-child': { marginLeft: `${BAR_W}px` },
    '& .bl-warm': { position: 'absolute', visibility: 'hidden', pointerEvents: 'none' },
    '& .bl-rows': { position: 'relative' },
    // the rows take the pointer once painted: none of them becomes the hovered element in the frame that draws them
    '& .bl-rows[data-settling]': { pointerEvents: 'none' },
    '& .bl-at': { position: 'absolute', left: 0, right: 0, contain: 'content' },
    '& .bl-row[data-committed]': { cursor: 'pointer' },
    '& .bl-row[data-run]': { borderTop: `1px solid ${t.palette.divider}` },
    '& .bl-row:hover': { backgroundColor: t.palette.action.hover },
    '& .bl-bar': {
      width: BAR_W, flex: 'none', overflow: 'hidden', boxSizing: 'border-box', borderLeft: `3px solid ${t.palette.divider}`, paddingLeft: t.spacing(1), display: 'flex', flexDirection: 'column',
      justifyContent: 'center', minWidth: 0,
    },
    '& .bl-summary, & .bl-meta, & .bl-none': { margin: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' },
    '& .bl-summary': { fontWeight: 700, fontSize: '0.74rem', lineHeight: 1.2 },
    '& .bl-meta': { fontSize: '0.66rem', color: t.palette.text.secondary, lineHeight: 1.2 },
    '& .bl-none': { fontSize: '0.7rem', color: t.palette.text.secondary },
    '& .bl-no': { width: NO_W, flex: 'none', boxSizing: 'border-box', textAlign: 'right', paddingRight: t.spacing(1), color: t.palette.text.disabled, backgroundColor: t.palette.action.hover, fontFamily: MONO, fontSize: '0.72rem', lineHeight: '24px' },
    '& .bl-text': { flex: 1, minWidth: 0, fontFamily: MONO, fontSize: '0.76rem', whiteSpace: 'pre', lineHeight: '24px', paddingLeft: t.spacing(1), overflow: 'hidden' },
  } as const;
}

interface BlameRowProps {
  index: number;
  line: BlameLine;
  first: boolean;
  start: boolean;
  committed: boolean;
  /** where the row is placed in a windowed list */
  top?: number;
  height: number;
  /** the run's bar colour: its age */
  colour?: string;
  open: { current: (oid: string) => void };
}

/** One line; a run's first line carries the commit (its details in the list's shared tooltip). */
const BlameRow = memo(function BlameRow({ index, line: l, first, start, committed, top, height, colour, open }: BlameRowProps) {
  return (
    <div
      data-testid="blame-row"
      className={top === undefined ? 'bl-row' : 'bl-row bl-at'}
      data-committed={committed ? '' : undefined}
      data-run={start && !first ? '' : undefined}
      style={top === undefined ? { height } : { top, height }}
      onClick={committed ? () => open.current(l.oid) : undefined}
    >
      {start && (
        <div className="bl-bar" data-tip={index} style={colour ? { borderLeftColor: colour } : undefined}>
          {committed ? (
            <>
              <p className="bl-summary">{l.summary}</p>
              <p className="bl-meta">{[l.oid.slice(0, 7), l.author, formatRelativeTime(l.authorTime)].join(' · ')}</p>
            </>
          ) : (
            <p className="bl-none">{translate('blame.notCommitted')}</p>
          )}
        </div>
      )}
      <div className="bl-no">{l.lineNo}</div>
      <div className="bl-text">{l.content || ' '}</div>
    </div>
  );
});

interface WindowedBlameProps {
  lines: BlameLine[];
  tops: Float64Array;
  height: number;
  /** the first screen, until it is painted and the rest of the file shaped */
  settling: boolean;
  row: (l: BlameLine, i: number, top?: number) => ReactNode;
}

function WindowedBlame({ lines, tops, height, settling, row }: WindowedBlameProps) {
  const { ref, window: win } = useVariableWindow(tops);
  return (
    <div ref={ref as RefObject<HTMLDivElement>} className="bl-rows" style={{ height }} data-settling={settling ? '' : undefined}>
      {renderedRows(win, tops.length - 1).map((i) => row(lines[i], i, tops[i]))}
    </div>
  );
}

export default BlameView;
