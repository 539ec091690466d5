// Two refs side by side, in place of the history: the commits each has that the other lacks, the
// changed files as a list or a tree, and the chosen file's diff loaded through the shared loader.
import Autocomplete from '@mui/material/Autocomplete';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import CircularProgress from '@mui/material/CircularProgress';
import IconButton from '@mui/material/IconButton';
import TextField from '@mui/material/TextField';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { useTheme, type Theme } from '@mui/material/styles';
import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import * as api from '../../api/operations';
import { errorMessage } from '../../api/errors';
import type { BranchComparisonStat, Commit, FileDiff, ForgeComparison, ForgeRepo } from '../../api/records';
import { currentLocale, translate } from '../../i18n/i18n';
import { formatRelativeTime } from '../../i18n/time';
import { usePersistentState } from '../../settings/usePersistentState';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { ErrorBanner } from '../../ui/ErrorBanner';
import { BranchIcon, ChevronDownIcon, TagIcon } from '../../ui/icons';
import { useResizablePane } from '../../ui/useResizablePane';
import { VirtualListbox } from '../../ui/VirtualListbox';
import { MultiFileDiff } from '../diff/MultiFileDiff';
import { useDeferredDiffs } from '../diff/useDeferredDiffs';
import { COMPARE_FILE_VIEW_KEY, PANE_WIDTHS, compareFileViewCodec } from '../../settings/keys';
import { fileTree, forgeHost, orderRefs, pathFinder, startPair, treeFiles, type RefOption } from './rules';
import { CompareFileList } from './CompareFileList';
import { viewerVars } from '../changes/DiffHeader';
import { perTheme } from '../../theme/perTheme';
import './compareView.css';

/** The theme's values for compareView.css and the switch's rules, set on the view; one object per theme. */
const compareVars = perTheme((t: Theme): CSSProperties => ({
  ...viewerVars(t),
  '--cv-s15': t.spacing(1.5),
  '--cv-caption-family': t.typography.caption.fontFamily,
  '--cv-caption-size': t.typography.caption.fontSize,
  '--cv-caption-lh': t.typography.caption.lineHeight,
  '--cv-body2-family': t.typography.body2.fontFamily,
  '--cv-body2-weight': t.typography.body2.fontWeight,
  '--cv-body2-size': t.typography.body2.fontSize,
  '--cv-body2-lh': t.typography.body2.lineHeight,
  '--cv-body2-ls': t.typography.body2.letterSpacing,
  '--cv-ahead': t.palette[AHEAD].main,
  '--cv-behind': t.palette[BEHIND].main,
} as CSSProperties));

export interface CompareViewProps {
  open: boolean;
  path: string;
  repoName: string;
  refs: RefOption[];
  defaultBase: string;
  defaultHead: string;
  currentBranch: string;
  forgeRepo?: ForgeRepo | null;
  onClose: () => void;
}

const GROUP: Record<string, string> = { local_branch: 'compare.groupBranches', head: 'compare.groupBranches', remote_branch: 'compare.groupRemotes', tag: 'compare.groupTags' };
const AHEAD = 'success';
const BEHIND = 'warning';

function CommitList({ title, commits, colour }: { title: string; commits: Commit[]; colour: typeof AHEAD | typeof BEHIND }) {
  const [open, setOpen] = useState(false);
  if (commits.length === 0) return null;
  return (
    <Box sx={{ border: 1, borderColor: 'divider', borderRadius: 1, flexShrink: 0 }} data-testid={`compare-list-${colour === AHEAD ? 'ahead' : 'behind'}`}>
      <Box component="button" type="button" aria-expanded={open} onClick={() => setOpen((o) => !o)} sx={{ all: 'unset', display: 'flex', alignItems: 'center', gap: 1, px: 1.25, py: 0.75, width: '100%', boxSizing: 'border-box', cursor: 'pointer', '&:focus-visible': { outline: '2px solid', outlineColor: 'primary.main' } }}>
        <Box sx={{ width: 8, height: 8, borderRadius: '50%', bgcolor: `${colour}.main` }} />
        <Typography variant="body2" noWrap sx={{ fontWeight: 700, flex: 1, minWidth: 0 }}>{title}</Typography>
        <Chip size="small" label={commits.length} sx={{ height: 20 }} />
        <ChevronDownIcon sx={{ fontSize: 16, transition: 'transform 0.15s', transform: open ? 'none' : 'rotate(-90deg)' }} />
      </Box>
      {open && commits.map((c) => (
        <Box key={c.oid} sx={{ display: 'flex', alignItems: 'center', gap: 1, px: 1.25, py: 0.4, borderTop: 1, borderColor: 'divider' }}>
          <Chip size="small" label={c.oid.slice(0, 7)} sx={{ fontFamily: MONO, height: 20 }} />
          <Typography variant="body2" noWrap sx={{ flex: 1, minWidth: 0 }}>{c.summary}</Typography>
          <Typography variant="caption" noWrap sx={{ maxWidth: 120 }} color="text.secondary">{c.author.name}</Typography>
          <Typography variant="caption" noWrap color="text.secondary">{formatRelativeTime(c.author.time)}</Typography>
        </Box>
      ))}
    </Box>
  );
}

/** Two strokes, behind from the left and ahead from the right, meeting at the fork point. */
function ForkGlyph({ ahead, behind }: { ahead: number; behind: number }) {
  const t = useTheme();
  const stroke = (x: number, colour: string, n: number) => (
    <path d={`M${x} 9 L${x} 25 Q${x} 39 66 39`} fill="none" stroke={colour} strokeWidth={2} strokeLinecap="round" opacity={n > 0 ? 0.95 : 0.4} />
  );
  const count = (x: number, colour: string, n: number) => (
    <text x={x} y={3} textAnchor="middle" dominantBaseline="middle" fill={colour} style={{ fontSize: '9.5pt', fontWeight: 700, fontVariantNumeric: 'tabular-nums' }}>{n}</text>
  );
  return (
    <svg width={132} height={46} viewBox="0 0 132 46" aria-hidden data-testid="compare-glyph" style={{ overflow: 'visible', flexShrink: 0 }}>
      {stroke(16, t.palette[BEHIND].main, behind)}
      {stroke(116, t.palette[AHEAD].main, ahead)}
      <circle cx={16} cy={9} r={4} fill={t.palette[BEHIND].main} />
      <circle cx={116} cy={9} r={4} fill={t.palette[AHEAD].main} />
      <circle cx={66} cy={39} r={3} fill="#fff" opacity={0.35} />
      {count(16, t.palette[BEHIND].main, behind)}
      {count(116, t.palette[AHEAD].main, ahead)}
    </svg>
  );
}

export function CompareView({ open, path, repoName, refs, defaultBase, defaultHead, currentBranch, forgeRepo = null, onClose }: CompareViewProps) {
  const theme = useTheme();
  const [base, setBase] = useState('');
  const [head, setHead] = useState('');
  const [stat, setStat] = useState<BranchComparisonStat | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [forge, setForge] = useState<ForgeComparison | null>(null);
  const [folded, setFolded] = useState<ReadonlySet<string>>(new Set());
  const [fileView, setFileView] = usePersistentState(COMPARE_FILE_VIEW_KEY, 'files', compareFileViewCodec);
  const pane = useResizablePane({ key: PANE_WIDTHS.compareTree.key, initial: PANE_WIDTHS.compareTree.fallback, min: 200, max: 640, grow: 'right' });
  const seq = useRef(0);
  // the pair the shown comparison belongs to: diffs are fetched for it, whatever the pickers show meanwhile
  const pair = useRef<{ base: string; head: string } | null>(null);
  const ordered = useMemo(() => orderRefs(refs, currentBranch), [refs, currentBranch]);
  const names = ordered.map((r) => r.name);

  const compare = async (b: string, h: string) => {
    const mine = ++seq.current;
    setBase(b);
    setHead(h);
    if (!b || !h || b === h) {
      setStat(null);
      setLoading(false);
      return;
    }
    setLoading(true);
    setError(null);
    pair.current = { base: b, head: h };
    try {
      const s = await api.compareStat(path, b, h);
      // drawn in the answer's own task, so the first frame after it shows the files (a plain state set
      // would wait for a task React schedules, a frame or more later)
      if (mine === seq.current) flushSync(() => { setStat(s); setLoading(false); });
    } catch (e) {
      if (mine === seq.current) setError(errorMessage(e));
    } finally {
      if (mine === seq.current) setLoading(false);
    }
  };

  useEffect(() => {
    if (!open) return;
    setLoading(true);
    const mine = ++seq.current;
    void (async () => {
      const fork = await api.forkBase(path, defaultHead).catch(() => null);
      if (mine !== seq.current) return;
      const start = startPair(defaultBase, defaultHead, fork, names);
      await compare(start.base, start.head);
    })();
  }, [open, path, defaultBase, defaultHead]); // eslint-disable-line react-hooks/exhaustive-deps

  // The service's own count, for the pair shown; an answer for an older pair is dropped.
  useEffect(() => {
    setForge(null);
    if (!open || !forgeRepo || !base || !head || base === head) return;
    let live = true;
    api.forgeCompare(forgeRepo, base, head).then((f) => { if (live) setForge(f); }, () => undefined);
    return () => { live = false; };
  }, [open, forgeRepo, base, head]);

  // Escape leaves the view unless something inside (an open picker) used it.
  useEffect(() => {
    if (!open) return;
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key === 'Escape' && !e.defaultPrevented && !document.querySelector('.MuiDialog-root, .MuiPopover-root')) onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, onClose]);

  const files = useMemo(() => stat?.files ?? [], [stat]);
  const tree = useMemo(() => fileTree(files.map((f) => f.path)), [files]);
  const flat = useMemo(() => treeFiles(tree), [tree]);
  // each path's place in the comparison, found when asked (the rows drawn, the shown file): the file
  // list, the shown file and its diff are read through it
  const indexOfPath = useMemo(() => pathFinder(files), [files]);
  const byPath = useMemo(() => ({ get: (p: string) => { const i = indexOfPath.get(p); return i === undefined ? undefined : files[i]; }, has: (p: string) => indexOfPath.get(p) !== undefined }), [files, indexOfPath]);
  const toggleFolder = useCallback((folder: string) => setFolded((s) => {
    const next = new Set(s);
    if (next.has(folder)) next.delete(folder);
    else next.add(folder);
    return next;
  }), []);
  // the picked file while the comparison has it, else the first: never a frame without a file shown
  const current = selected && byPath.has(selected) ? selected : flat[0] ?? null;

  const fetchDiffs = useCallback((paths: string[]): Promise<FileDiff[]> => {
    const p = pair.current;
    return p ? api.diffFiles(path, p.base, p.head, paths) : Promise.resolve([]);
  }, [path]);
  // One file is shown at a time: its diff is asked for when shown, none of the others'.
  const loader = useDeferredDiffs(stat?.files ?? null, fetchDiffs, { prefetch: false });
  const currentIndex = current ? indexOfPath.get(current) : undefined;
  const selectedDiff = current && currentIndex !== undefined ? loader.files[currentIndex] : undefined;
  const info = current && currentIndex !== undefined ? loader.deferred.getAt?.(currentIndex, current) : undefined;
  const autoload = !!info?.autoload && info.state === 'idle';
  const { request } = loader;
  useEffect(() => {
    if (current && autoload) request([current]);
  }, [current, autoload, request]);
  // shown loading from its first frame, as it is asked for at once
  const selectedDeferred = useMemo(
    () => (info && current ? new Map([[current, autoload ? { ...info, state: 'loading' as const } : info]]) : undefined),
    [info, current, autoload],
  );

  const picker = (side: 'base' | 'head') => {
    const colour = side === 'base' ? BEHIND : AHEAD;
    const value = side === 'base' ? base : head;
    return (
      <Autocomplete
        disableClearable
        size="small"
        options={ordered}
        groupBy={(o) => translate(GROUP[o.kind] ?? 'compare.groupBranches')}
        getOptionLabel={(o) => o.name}
        isOptionEqualToValue={(a, b) => a.name === b.name}
        value={ordered.find((r) => r.name === value) ?? { name: value, kind: 'local_branch' }}
        onChange={(_, v) => void (side === 'base' ? compare(v.name, head) : compare(base, v.name))}
        ListboxComponent={VirtualListbox}
        ListboxProps={{ optionH: 32, groupH: 24 } as object}
        renderGroup={(g) => (
          <li key={g.key}>
            <Box sx={{ height: 24, lineHeight: '24px', px: 1.5, fontSize: 11, fontWeight: 700, letterSpacing: 0.6, textTransform: 'uppercase', color: 'text.secondary', bgcolor: 'background.paper' }}>{g.group}</Box>
            <Box component="ul" sx={{ p: 0 }}>{g.children}</Box>
          </li>
        )}
        renderOption={(props, o) => {
          const { key, ...rest } = props as typeof props & { key: string };
          return (
            <Box component="li" key={key} {...rest} sx={{ fontFamily: MONO, fontSize: '0.8rem', gap: 1, height: 32, minHeight: '32px !important', py: '0 !important' }}>
              {o.kind === 'tag' ? <TagIcon sx={{ fontSize: 15, color: 'text.secondary' }} /> : <BranchIcon sx={{ fontSize: 15, color: 'text.secondary' }} />}
              <Box component="span" sx={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{o.name}</Box>
              {o.name === currentBranch && <Chip size="small" label={translate('compare.current')} sx={{ height: 18, fontSize: 10.5 }} />}
            </Box>
          );
        }}
        sx={{ flex: 1, minWidth: 160 }}
        renderInput={(params) => (
          <TextField
            {...params}
            label={translate(side === 'base' ? 'compare.base' : 'compare.head')}
            placeholder={translate('compare.pickRef')}
            color={colour}
            focused={undefined}
            InputLabelProps={{ ...params.InputLabelProps, sx: { color: `${colour}.main` } }}
            InputProps={{
              ...params.InputProps,
              startAdornment: <Box sx={{ width: 8, height: 8, borderRadius: '50%', bgcolor: `${colour}.main`, ml: 0.5, flexShrink: 0 }} />,
            }}
            inputProps={{ ...params.inputProps, 'data-testid': `compare-${side}`, style: { fontFamily: MONO } }}
          />
        )}
      />
    );
  };

  // the pickers (and the swap between them) keep their elements while only the comparison changes: its
  // answer does not draw them again
  const locale = currentLocale();
  const pickers = useMemo(() => (
    <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
      {picker('base')}
      <Tooltip title={translate('compare.swap')}>
        <IconButton aria-label={translate('compare.swap')} onClick={() => void compare(head, base)} data-testid="compare-swap">⇄</IconButton>
      </Tooltip>
      {picker('head')}
    </Box>
  ), [ordered, base, head, currentBranch, path, locale]); // eslint-disable-line react-hooks/exhaustive-deps
  // nor the bar above them
  const crumbs = useMemo(() => (
    <Box sx={{ display: 'flex', alignItems: 'center', gap: 0.75, px: 1.5, py: 0.5, borderBottom: 1, borderColor: 'divider', minHeight: 40 }}>
      <Button size="small" onClick={onClose} startIcon={<BranchIcon />} sx={{ maxWidth: 220, textTransform: 'none', minWidth: 0, '& .label': { overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' } }}>
        <span className="label">{repoName}</span>
      </Button>
      <Typography color="text.disabled">›</Typography>
      <Typography sx={{ fontWeight: 700, flex: 1, fontSize: 14 }}>{translate('compare.crumb')}</Typography>
      <Button size="small" onClick={onClose} data-testid="compare-back">{translate('compare.back')}</Button>
    </Box>
  ), [repoName, onClose, locale]);

  if (!open) return null;

  const added = files.reduce((n, f) => n + f.added, 0);
  const deleted = files.reduce((n, f) => n + f.deleted, 0);
  const same = base !== '' && base === head;
  const shown = stat && !same && !loading;
  const even = stat !== null && stat.ahead.length === 0 && stat.behind.length === 0;
  const host = forgeHost(forgeRepo?.baseUrl) || translate('compare.forge');


  let body: ReactNode;
  if (same) body = <Typography color="text.secondary" sx={{ m: 'auto' }}>{translate('compare.same')}</Typography>;
  else if (loading) body = <CircularProgress size={24} sx={{ m: 'auto' }} />;
  else if (stat && even && files.length === 0) body = <Typography color="text.secondary" sx={{ m: 'auto' }}>{translate('compare.identical')}</Typography>;
  else if (stat && files.length > 0) {
    body = (
      <>
        <div className="cv-files" style={{ width: pane.width }} data-testid="compare-files">
          <div className="cv-head">
            <span className="cv-title">{translate('diffstat.filesChanged', { n: files.length })}</span>
            <div className="dv-switch" role="group" data-testid="compare-file-view">
              {(['files', 'tree'] as const).map((v) => (
                <button key={v} type="button" className="dv-switch-btn" aria-pressed={fileView === v} value={v} onClick={() => fileView !== v && setFileView(v)}>
                  {translate(v === 'files' ? 'compare.viewFiles' : 'compare.viewTree')}
                </button>
              ))}
            </div>
          </div>
          <CompareFileList view={fileView} tree={tree} flat={flat} folded={folded} byPath={byPath} current={current} onSelect={setSelected} onToggle={toggleFolder} />
        </div>
        <div
          className="cv-resize"
          role="separator"
          aria-orientation="vertical"
          aria-label={translate('compare.resizeTree')}
          data-testid="compare-resize"
          onMouseDown={pane.startResize}
          onDoubleClick={pane.reset}
        />
        <div className="cv-diff" data-testid="compare-diff">
          {selectedDiff ? (
            <MultiFileDiff bare files={[selectedDiff]} deferred={selectedDeferred} onNeedFile={(p) => loader.request([p])} />
          ) : (
            <Typography color="text.secondary" sx={{ mt: 3, textAlign: 'center' }}>{translate('compare.pickFile')}</Typography>
          )}
        </div>
      </>
    );
  } else if (stat) body = <Typography color="text.secondary" sx={{ m: 'auto' }}>{translate('compare.noDiff')}</Typography>;

  return (
    <Box data-testid="compare-view" style={compareVars(theme)} sx={{ position: 'absolute', inset: 0, zIndex: 6, display: 'flex', flexDirection: 'column', bgcolor: 'background.default', minWidth: 0 }}>
      {crumbs}
      <Box sx={{ px: 1.5, py: 1.25, display: 'flex', flexDirection: 'column', gap: 1, borderBottom: 1, borderColor: 'divider' }}>
        {pickers}
        {shown && (
          <div className="cv-summary" data-testid="compare-summary">
            <ForkGlyph ahead={stat.ahead.length} behind={stat.behind.length} />
            {even ? (
              <p className="cv-b2 cv-strong">{translate('compare.identicalRefs')}</p>
            ) : (
              <>
                <p className="cv-b2 cv-strong" data-tone="ahead" data-testid="compare-ahead">{translate('compare.summaryAhead', { n: stat.ahead.length })}</p>
                <div className="cv-sep" />
                <p className="cv-b2 cv-strong" data-tone="behind" data-testid="compare-behind">{translate('compare.summaryBehind', { n: stat.behind.length })}</p>
              </>
            )}
            {(added > 0 || deleted > 0) && (
              <p className="cv-b2 cv-lines">
                <span className="cv-add">+{added}</span> <span className="cv-del">−{deleted}</span>
              </p>
            )}
            {forge && (
              <Tooltip title={translate('compare.forgeHint', { host })}>
                <Box data-testid="compare-forge" sx={{ display: 'flex', alignItems: 'center', gap: 0.75, px: 1, py: 0.25, border: 1, borderColor: 'divider', borderRadius: 4, fontSize: 12 }}>
                  <Box component="span" sx={{ maxWidth: 160, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', color: 'text.secondary' }}>{host}</Box>
                  <Box component="span" sx={{ fontWeight: 700, color: forge.status === 'identical' ? 'success.main' : forge.status === 'diverged' ? 'warning.main' : 'text.secondary' }}>
                    {forge.status ? forge.status.charAt(0).toUpperCase() + forge.status.slice(1) : '—'}
                  </Box>
                  {(forge.ahead_by > 0 || forge.behind_by > 0) && <Box component="span" sx={{ fontFamily: MONO }}>{`${forge.ahead_by}↑ ${forge.behind_by}↓`}</Box>}
                </Box>
              </Tooltip>
            )}
          </div>
        )}
      </Box>
      <ErrorBanner error={error} onClose={() => setError(null)} sx={{ mx: 1.5, mt: 1 }} />
      {shown && !even && (
        <Box sx={{ px: 1.5, pt: 1.25, display: 'flex', flexDirection: 'column', gap: 1, maxHeight: '42vh', overflow: 'auto', flexShrink: 0 }}>
          <CommitList title={translate('compare.aheadOn', { head })} commits={stat.ahead} colour={AHEAD} />
          <CommitList title={translate('compare.behindOn', { base })} commits={stat.behind} colour={BEHIND} />
        </Box>
      )}
      <Box sx={{ flex: 1, minHeight: 0, display: 'flex', mt: 1, borderTop: shown && files.length > 0 ? 1 : 0, borderColor: 'divider' }}>{body}</Box>
    </Box>
  );
}

export default CompareView;
