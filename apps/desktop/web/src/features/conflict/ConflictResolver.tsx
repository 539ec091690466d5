// The conflict resolver: the files of the stopped operation on the left, one file's conflicts on the
// right; writes each finished file (which stages it), then continues or aborts the operation.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import CircularProgress from '@mui/material/CircularProgress';
import Divider from '@mui/material/Divider';
import IconButton from '@mui/material/IconButton';
import LinearProgress from '@mui/material/LinearProgress';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { alpha } from '@mui/material/styles';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import * as api from '../../api/operations';
import { errorMessage } from '../../api/errors';
import type { ConflictFile, ConflictState, HunkResolution } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { useConfirm } from '../../ui/Confirm';
import { ErrorBanner } from '../../ui/ErrorBanner';
import type { Severity } from '../../ui/Toast';
import { ConflictEditor } from './ConflictEditor';
import { buildResolvedText, conflictsOf, fileReady, splitPath, takeSelection, textFromSuggestions } from './rules';

export interface ConflictResolverProps {
  path: string;
  state: ConflictState;
  initialFile: string | null;
  onChanged: () => Promise<void>;
  onExit: () => void;
  onToast: (severity: Severity, text: string) => void;
}

function Dot({ colour }: { colour: 'success' | 'info' }) {
  return <Box component="span" sx={{ width: 8, height: 8, borderRadius: '50%', bgcolor: `${colour}.main`, display: 'inline-block', mr: 1 }} />;
}

export function ConflictResolver({ path, state, initialFile, onChanged, onExit, onToast }: ConflictResolverProps) {
  const confirm = useConfirm();
  const [opening] = useState<string[]>(() => [...state.files]);
  const [selected, setSelected] = useState<string | null>(() => (initialFile && state.files.includes(initialFile) ? initialFile : state.files[0] ?? null));
  const [file, setFile] = useState<ConflictFile | null>(null);
  const [choices, setChoices] = useState<Map<number, Set<string>>>(new Map());
  const [custom, setCustom] = useState<Map<number, string>>(new Map());
  const [suggestions, setSuggestions] = useState<Map<number, HunkResolution>>(new Map());
  const [busy, setBusy] = useState(false);
  const [aiBusy, setAiBusy] = useState(false);
  const [bulk, setBulk] = useState<{ done: number; total: number } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [menu, setMenu] = useState<HTMLElement | null>(null);
  const [fileMenu, setFileMenu] = useState<HTMLElement | null>(null);
  const stop = useRef(false);
  const loadSeq = useRef(0);
  // suggestions of the bulk AI run by file, waiting to be reviewed
  const proposed = useRef(new Map<string, HunkResolution[]>());
  const selectedRef = useRef(selected);
  selectedRef.current = selected;
  const op = translate(`conflict.op.${state.op}`);
  const unmerged = state.files;
  const done = opening.filter((f) => !unmerged.includes(f)).length;

  const load = useCallback(
    async (f: string | null) => {
      const seq = ++loadSeq.current;
      setChoices(new Map());
      setCustom(new Map());
      setSuggestions(new Map((f ? proposed.current.get(f) ?? [] : []).map((s) => [s.index, s])));
      setFile(null);
      if (!f) return;
      try {
        const loaded = await api.conflictFile(path, f);
        if (seq === loadSeq.current) setFile(loaded);
      } catch (e) {
        if (seq === loadSeq.current) setError(errorMessage(e));
      }
    },
    [path],
  );

  useEffect(() => {
    void load(selected);
  }, [selected, load]);

  // A written file leaves the unmerged list: the first one still unmerged comes next.
  useEffect(() => {
    if (selected && !unmerged.includes(selected)) setSelected(unmerged[0] ?? null);
    else if (!selected && unmerged.length) setSelected(unmerged[0]);
  }, [unmerged, selected]);

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await work();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };

  const markResolved = () =>
    run(async () => {
      if (!file) return;
      await api.resolveConflict(path, file.path, buildResolvedText(file, choices, custom).text);
      await onChanged();
    });
  const takeWhole = (takeTheirs: boolean) =>
    run(async () => {
      if (!selected) return;
      await api.resolveConflictSide(path, selected, takeTheirs);
      await onChanged();
    });
  const continueOp = () =>
    run(async () => {
      const outcome = await api.conflictContinue(path);
      await onChanged();
      if (outcome.kind === 'conflicts') {
        onToast('error', translate('merge.conflicts', { n: outcome.files.length }));
        return;
      }
      onToast('success', translate('conflict.done', { op }));
      onExit();
    });
  const abortOp = async () => {
    const yes = await confirm({
      title: translate('conflict.abortTitle'),
      message: translate('conflict.abortConfirm', { op }),
      warning: translate('conflict.abortWarning'),
      confirmLabel: translate('conflict.abortAction'),
    });
    if (!yes) return;
    await run(async () => {
      await api.conflictAbort(path);
      await onChanged();
      onToast('success', translate('conflict.aborted', { op }));
      onExit();
    });
  };

  const aiFile = async () => {
    if (!file) return;
    setAiBusy(true);
    setError(null);
    onToast('info', translate('merge.ai.running', { file: file.path }));
    try {
      const items = await api.aiResolveConflict(path, file.path);
      setSuggestions(new Map(items.map((s) => [s.index, s])));
      proposed.current.set(file.path, items);
      if (items.length === 0) onToast('error', translate('merge.ai.none'));
      else onToast('success', translate('merge.ai.proposed', { n: items.length }));
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setAiBusy(false);
    }
  };

  // The bulk run only fills suggestions: nothing a model wrote is staged until someone accepts it and
  // marks the file resolved. A file whose answer misses a conflict counts as failed.
  const aiAll = async () => {
    setAiBusy(true);
    setError(null);
    stop.current = false;
    const list = [...unmerged];
    let resolved = 0;
    let failed = 0;
    let firstError: string | null = null;
    for (let i = 0; i < list.length && !stop.current; i += 1) {
      setBulk({ done: i, total: list.length });
      try {
        const f = await api.conflictFile(path, list[i]);
        if (f.binary) continue;
        const items = await api.aiResolveConflict(path, f.path);
        if (stop.current) break;
        if (items.length === 0) continue;
        proposed.current.set(f.path, items);
        if (f.path === selectedRef.current) setSuggestions(new Map(items.map((s) => [s.index, s])));
        if (textFromSuggestions(f, items) === null) failed += 1;
        else resolved += 1;
      } catch (e) {
        failed += 1;
        firstError ??= errorMessage(e);
      }
    }
    setBulk({ done: list.length, total: list.length });
    if (firstError) setError(firstError);
    await onChanged().catch(() => undefined);
    if (stop.current) onToast('warning', translate('conflict.ai.cancelled', { n: resolved }));
    else if (failed > 0) onToast('warning', translate('conflict.ai.partial', { n: resolved, failed }));
    else onToast('success', translate('conflict.ai.allDone', { n: resolved }));
    setBulk(null);
    setAiBusy(false);
  };

  /** Accepts every suggestion of the loaded file in one go; writing stays with Mark resolved. */
  const acceptAll = () => setCustom((m) => {
    const next = new Map(m);
    suggestions.forEach((s, n) => next.set(n, s.code));
    return next;
  });

  const ready = file && !file.binary ? fileReady(file, choices, custom) : false;
  const setSel = (n: number, set: Set<string>) => setChoices((m) => new Map(m).set(n, set));
  const editorProps = useMemo(
    () => ({
      onSetSelection: setSel,
      onToggleLine: (n: number, key: string) =>
        setChoices((m) => {
          const next = new Set(m.get(n) ?? []);
          if (next.has(key)) next.delete(key);
          else next.add(key);
          return new Map(m).set(n, next);
        }),
      onChooseAll: (side: 'ours' | 'theirs') => {
        if (!file) return;
        setChoices(new Map(conflictsOf(file).map((c, n) => [n, takeSelection(c, side === 'ours' ? 'current' : 'incoming')])));
      },
      onAcceptSuggestion: (n: number) => {
        const s = suggestions.get(n);
        if (s) setCustom((m) => new Map(m).set(n, s.code));
      },
      onDismissSuggestion: (n: number) =>
        setCustom((m) => {
          const next = new Map(m);
          next.delete(n);
          return next;
        }),
      onCustomChange: (n: number, text: string) => setCustom((m) => new Map(m).set(n, text)),
    }),
    [file, suggestions],
  );

  const progress = bulk ? (bulk.total ? (bulk.done / bulk.total) * 100 : 0) : opening.length ? (done / opening.length) * 100 : 0;
  const [dir, name] = file ? splitPath(file.path) : ['', ''];

  return (
    <Box data-testid="conflict-resolver" sx={{ flex: 1, minWidth: 0, minHeight: 0, display: 'flex', flexDirection: 'column', bgcolor: 'background.default' }}>
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1.5, px: 1.5, py: 1, borderBottom: 1, borderColor: 'divider' }}>
        <Tooltip title={translate('pr.close')}>
          <IconButton size="small" onClick={onExit} aria-label={translate('pr.close')} data-testid="conflict-back">←</IconButton>
        </Tooltip>
        <Box sx={{ flex: 1, minWidth: 0 }}>
          <Typography variant="subtitle1" sx={{ fontWeight: 800, lineHeight: 1.2 }}>{translate('conflict.title')}</Typography>
          <Typography variant="caption" color="text.secondary" data-testid="conflict-subtitle">{translate('conflict.subtitle', { op, done, total: opening.length })}</Typography>
        </Box>
        <Tooltip title={unmerged.length > 0 ? translate('conflict.continueBlocked') : ''}>
          <span>
            <Button variant="contained" disabled={busy || unmerged.length > 0} onClick={() => void continueOp()} data-testid="conflict-continue">
              {translate('conflict.continue', { op })}
            </Button>
          </span>
        </Tooltip>
        <Tooltip title={translate('conflict.actions')}>
          <span>
            <IconButton size="small" aria-label={translate('conflict.actions')} disabled={busy || aiBusy} onClick={(e) => setMenu(e.currentTarget)} data-testid="conflict-actions">⋯</IconButton>
          </span>
        </Tooltip>
        <Menu anchorEl={menu} open={menu !== null} onClose={() => setMenu(null)}>
          {unmerged.length > 0 && (
            <MenuItem onClick={() => { setMenu(null); void aiAll(); }} data-testid="conflict-ai-all">✨ {translate('conflict.ai.resolveAll')}</MenuItem>
          )}
          {unmerged.length > 0 && <Divider />}
          <MenuItem onClick={() => { setMenu(null); void abortOp(); }} sx={{ color: 'error.main' }} data-testid="conflict-abort">{translate('conflict.abort', { op })}</MenuItem>
        </Menu>
      </Box>
      <Box sx={{ height: 4, position: 'relative' }}>
        <LinearProgress variant="determinate" value={progress} sx={{ height: 4 }} color={bulk ? 'secondary' : 'success'} />
      </Box>
      {bulk && (
        <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, px: 1.5, py: 0.25 }}>
          <Typography variant="caption" color="text.secondary" sx={{ flex: 1 }}>{translate('conflict.ai.progress', { done: bulk.done, total: bulk.total })}</Typography>
          <Button size="small" onClick={() => { stop.current = true; }}>{translate('conflict.ai.stop')}</Button>
        </Box>
      )}
      <ErrorBanner error={error} onClose={() => setError(null)} sx={{ m: 1 }} />
      <Box sx={{ flex: 1, minHeight: 0, display: 'flex' }}>
        <Box sx={{ width: 250, flexShrink: 0, borderRight: 1, borderColor: 'divider', overflowY: 'auto' }}>
          <Typography variant="overline" sx={{ display: 'block', px: 1.5, pt: 1, fontWeight: 700, color: 'text.secondary' }}>{translate('conflict.files')}</Typography>
          <Box
            role="listbox"
            aria-label={translate('conflict.files')}
            onKeyDown={(e) => {
              const at = selected ? opening.indexOf(selected) : -1;
              if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
                e.preventDefault();
                const next = opening[Math.max(0, Math.min(opening.length - 1, at + (e.key === 'ArrowDown' ? 1 : -1)))];
                if (next) {
                  setSelected(next);
                  (e.currentTarget.querySelector(`[data-path="${CSS.escape(next)}"]`) as HTMLElement | null)?.focus();
                }
              }
            }}
          >
            {opening.map((f) => {
              const isDone = !unmerged.includes(f);
              const isSel = f === selected;
              return (
                <Box
                  key={f}
                  role="option"
                  tabIndex={isSel ? 0 : -1}
                  aria-selected={isSel}
                  data-path={f}
                  data-testid="conflict-file"
                  onClick={() => setSelected(f)}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter' || e.key === ' ') {
                      e.preventDefault();
                      setSelected(f);
                    }
                  }}
                  sx={(t) => ({
                    display: 'flex', alignItems: 'center', gap: 1, px: 1.5, py: 0.6, cursor: 'pointer', fontFamily: MONO, fontSize: '0.74rem',
                    bgcolor: isSel ? alpha(t.palette.primary.main, 0.12) : undefined, borderLeft: 3, borderColor: isSel ? 'primary.main' : 'transparent',
                    '&:hover': { bgcolor: 'action.hover' }, '&:focus-visible': { outline: '2px solid', outlineColor: 'primary.main', outlineOffset: '-2px' },
                  })}
                >
                  {isDone ? <Box component="span" sx={{ color: 'success.main', fontWeight: 800 }}>✓</Box> : <Box component="span" sx={{ width: 8, height: 8, borderRadius: '50%', bgcolor: 'warning.main', flexShrink: 0 }} />}
                  <Box component="span" title={f} sx={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', direction: 'rtl', textAlign: 'left', flex: 1, minWidth: 0 }}>{f}</Box>
                </Box>
              );
            })}
          </Box>
        </Box>
        <Box sx={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column', p: 1.5, overflow: 'auto' }}>
          {!file ? (
            <Typography color="text.secondary" sx={{ m: 'auto' }}>{translate('conflict.selectFile')}</Typography>
          ) : file.binary ? (
            <Box sx={{ m: 'auto', display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 2 }} data-testid="conflict-binary">
              <Typography sx={{ fontFamily: MONO }}>{file.path}</Typography>
              <Typography color="text.secondary">{translate('conflict.binary')}</Typography>
              <Box sx={{ display: 'flex', gap: 1 }}>
                <Button variant="outlined" color="success" disabled={busy} onClick={() => void takeWhole(false)}>{translate('conflict.useOurs')}</Button>
                <Button variant="outlined" color="info" disabled={busy} onClick={() => void takeWhole(true)}>{translate('conflict.useTheirs')}</Button>
              </Box>
            </Box>
          ) : (
            <>
              <Box sx={{ display: 'flex', alignItems: 'center', gap: 1.5, mb: 1 }}>
                <Typography sx={{ fontFamily: MONO, fontSize: '0.85rem', flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }} data-testid="conflict-path">
                  <Box component="span" sx={{ color: 'text.secondary' }}>{dir}</Box>
                  <Box component="span" sx={{ fontWeight: 800 }}>{name}</Box>
                </Typography>
                {!ready && <Typography variant="caption" color="text.secondary">{translate('conflict.pickLinesHint')}</Typography>}
                {suggestions.size > 0 && [...suggestions.keys()].some((n) => custom.get(n) !== suggestions.get(n)?.code) && (
                  <Button color="secondary" variant="outlined" onClick={acceptAll} data-testid="ai-accept-all">✦ {translate('merge.ai.acceptAll')}</Button>
                )}
                <Button variant="contained" disabled={busy || !ready} onClick={() => void markResolved()} data-testid="mark-resolved">{translate('conflict.markResolved')}</Button>
                <Tooltip title={translate('conflict.fileActions')}>
                  <span>
                    <IconButton size="small" aria-label={translate('conflict.fileActions')} disabled={busy || aiBusy} onClick={(e) => setFileMenu(e.currentTarget)} data-testid="file-actions">
                      {aiBusy ? <CircularProgress size={16} /> : '⋯'}
                    </IconButton>
                  </span>
                </Tooltip>
                <Menu anchorEl={fileMenu} open={fileMenu !== null} onClose={() => setFileMenu(null)}>
                  <MenuItem onClick={() => { setFileMenu(null); void aiFile(); }} data-testid="ai-file">✨ {translate('conflict.ai.resolveFile')}</MenuItem>
                  <Divider />
                  <MenuItem onClick={() => { setFileMenu(null); void takeWhole(false); }}><Dot colour="success" />{translate('conflict.allSideOurs')}</MenuItem>
                  <MenuItem onClick={() => { setFileMenu(null); void takeWhole(true); }}><Dot colour="info" />{translate('conflict.allSideTheirs')}</MenuItem>
                </Menu>
              </Box>
              <Box sx={{ flex: 1, minHeight: 420 }}>
                <ConflictEditor key={file.path} file={file} choices={choices} custom={custom} suggestions={suggestions} {...editorProps} />
              </Box>
            </>
          )}
        </Box>
      </Box>
    </Box>
  );
}

export default ConflictResolver;
