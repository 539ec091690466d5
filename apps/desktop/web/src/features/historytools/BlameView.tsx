// Blame of one file: who last changed each line, runs of one commit grouped, age as colour heat.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import ToggleButton from '@mui/material/ToggleButton';
import ToggleButtonGroup from '@mui/material/ToggleButtonGroup';
import Tooltip from '@mui/material/Tooltip';
import { alpha, decomposeColor, useTheme, type Theme } from '@mui/material/styles';
import { createContext, memo, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import { flushSync } from 'react-dom';
import * as api from '../../api/operations';
import { errorMessage } from '../../api/errors';
import type { BlameLine, ForgeRepo } from '../../api/records';
import { currentLocale, translate } from '../../i18n/i18n';
import { formatRelativeTime } from '../../i18n/time';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { DialogFrame } from '../../ui/DialogFrame';
import { ErrorBanner } from '../../ui/ErrorBanner';
import { useKeyChange } from '../../ui/useKeyChange';
import { OVERSCAN, VIRTUAL_THRESHOLD } from '../../ui/virtual';
import { afterPaint } from '../session/afterPaint';
import { BlameRowPool, type RowLook } from './blamePool';
import { blameHeat, blameShape, finishBlameShape, fromForgeBlame, ROW_H, UNCOMMITTED, type BlameShape } from './rules';
import { useSharedTip } from './useSharedTip';
import { PRINTABLE_ASCII } from '../../ui/warmText';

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
  if (useKeyChange([file, forgeRepo])) {
    setSource('local');
    setForgeOffered(false);
  }

  // The service's blame is offered only when the service says it can blame.
  useEffect(() => {
    if (!forgeRepo) return;
    let live = true;
    api.forgeCapabilities(forgeRepo).then(
      // (set only to offer it: another file or service starts without it, and setting the same value could
      // leave a render of this view queued behind the blame's answer)
      (caps) => { if (live && Array.isArray(caps) && caps.includes('Blame')) setForgeOffered(true); },
      () => undefined,
    );
    return () => { live = false; };
  }, [forgeRepo, file]);

  // Another load starts from nothing (closing keeps what it shows while it fades).
  const loadKey = open && file ? [path, file, source, forgeRepo, reference] : null;
  if (useKeyChange(loadKey) && loadKey) {
    if (lines !== null) setLines(null);
    if (error !== null) setError(null);
  }

  useEffect(() => {
    if (!open || !file) return;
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

function BlameStatus() {
  const { lines, error } = useContext(Loaded);
  return (
    <>
      {/* made with an error only: mounted with the dialog, its own effect would queue a render */}
      {error && <ErrorBanner error={error} onClose={() => undefined} />}
      {/* hidden rather than removed: the answer's commit then removes nothing (a removal makes React queue a task) */}
      {!error && <p className="bl-status" hidden={lines !== null}>{translate('blame.loading')}</p>}
      {lines && lines.length === 0 && <p className="bl-status">{translate('blame.empty')}</p>}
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
  const locale = currentLocale();
  const ref = useRef<HTMLDivElement>(null);
  const pool = useRef<BlameRowPool | null>(null);
  // the whole file's shape, once made: another look (theme, language) draws from it at once
  const whole = useRef<{ lines: BlameLine[]; shape: BlameShape } | null>(null);

  // The rows are made with the dialog, before the answer, which then only fills the first screen's.
  useLayoutEffect(() => {
    const list = ref.current!;
    const p = new BlameRowPool(list, list.parentElement!, boxHeight, OVERSCAN);
    pool.current = p;
    return () => {
      p.dispose();
      pool.current = null;
    };
  }, []);

  // Drawn in the commit the answer makes (layout effects only: no task of React's own comes after it).
  // The first screen's rows are shaped with the answer, the rest of the file once they are painted.
  useLayoutEffect(() => {
    const list = ref.current!;
    const p = pool.current!;
    if (!lines) {
      // while it loads, a made-up blame drawn and put away (hidden, its texts kept for the layout): the code
      // that fills rows has run and the rows' type faces are set up at their sizes before the answer
      const shape = blameShape(WARM_LINES);
      p.show(WARM_LINES, shape.starts, shape.tops, shape.height, rowLook(theme, blameHeat(WARM_LINES)));
      p.park();
      // the heat's loop run over made-up lines once the dialog is drawn: the answer's 20,000 lines then take it
      // compiled (a first, interpreted run takes over a millisecond)
      return afterPaint(() => {
        const many = warmHeatLines();
        for (let i = 0; i < 3; i++) blameHeat(many);
      });
    }
    const heat = blameHeat(lines);
    const look = rowLook(theme, heat);
    const done = whole.current?.lines === lines ? whole.current.shape : null;
    const shape = done ?? (lines.length <= VIRTUAL_THRESHOLD ? blameShape(lines) : blameShape(lines, Math.ceil(boxHeight() / ROW_H) + 1, boxHeight()));
    p.show(lines, shape.starts, shape.tops, shape.height, look);
    if (shape.shaped === lines.length) {
      whole.current = { lines, shape };
      list.removeAttribute('data-settling');
      return;
    }
    // the rows take the pointer once painted: none becomes the hovered element in the frame that draws them
    // (the list is made settling, so a first answer changes nothing on it)
    if (!list.hasAttribute('data-settling')) list.setAttribute('data-settling', '');
    return afterPaint(() => {
      const all = finishBlameShape(lines, shape);
      whole.current = { lines, shape: all };
      p.show(lines, all.starts, all.tops, all.height, look);
      list.removeAttribute('data-settling');
    });
  }, [lines, theme, locale]);

  const onClick = (e: MouseEvent) => {
    const i = pool.current?.lineAt(e.target as Element) ?? -1;
    const l = i >= 0 ? lines?.[i] : undefined;
    if (l && !UNCOMMITTED.test(l.oid)) open.current(l.oid);
  };
  return <div ref={ref} className="bl-rows" data-settling="" onClick={onClick} />;
}

/**
 * Every printable ASCII character (the glyphs of code, names and dates, each measured the first time a face
 * draws it at a size) and a letter outside the page's own (Latin) faces, a Latin-extended and a Chinese
 * one: the first text drawn in a fallback face at a size sets that face up, milliseconds each.
 */
const WARM_TEXT = `${PRINTABLE_ASCII} ř 中`;

/** Made-up lines with the answer's fields in its order (objects alike to the answer's for the compiler). */
function warmHeatLines(): BlameLine[] {
  return Array.from({ length: 3000 }, (_, i) => ({
    oid: `${'a'.repeat(39)}${i % 7}`, lineNo: i + 1, author: '', authorTime: 1.7e9 + (i >> 3), summary: '', content: '',
  }));
}

const WARM_LINES: BlameLine[] = [
  { oid: 'a'.repeat(40), lineNo: 1, author: WARM_TEXT, authorTime: 1, summary: WARM_TEXT, content: WARM_TEXT },
  { oid: '0'.repeat(40), lineNo: 2, author: '', authorTime: 0, summary: '', content: WARM_TEXT },
];

/** How rows are written in this theme and language: the bar's colour grows with the run's age heat. */
function rowLook(theme: Theme, heat: (t: number) => number): RowLook {
  const primary = channels(theme.palette.primary.main);
  return {
    colour: (t) => {
      const a = 0.25 + 0.75 * heat(t);
      return primary ? `rgba(${primary}, ${a})` : alpha(theme.palette.primary.main, a);
    },
    meta: (l) => [l.oid.slice(0, 7), l.author, formatRelativeTime(l.authorTime)].join(' · '),
    notCommitted: translate('blame.notCommitted'),
  };
}

/** The rows' rules, set once on the list: rows are plain elements, so drawing one makes no style. */
function blameSheet(t: Theme) {
  return {
    // three columns of 220 px, 52 px and the rest (flex lays out a screen of rows faster than a grid)
    '& .bl-row': { display: 'flex', cursor: 'pointer' },
    // the loading and empty texts (plain elements: drawing them again makes no style)
    '& .bl-status': { ...t.typography.body1, margin: 0, padding: t.spacing(2, 0), color: t.palette.text.secondary },
    '& .bl-status[hidden]': { display: 'none' },
    // a row inside a run leaves the bar's room empty
    '& .bl-gap': { width: BAR_W, flex: 'none' },
    '& .bl-rows': { position: 'relative' },
    // the rows take the pointer once painted: none of them becomes the hovered element in the frame that draws them
    '& .bl-rows[data-settling]': { pointerEvents: 'none' },
    '& .bl-at': { position: 'absolute', left: 0, right: 0, contain: 'content' },
    '& .bl-row[data-uncommitted]': { cursor: 'default' },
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

export default BlameView;
