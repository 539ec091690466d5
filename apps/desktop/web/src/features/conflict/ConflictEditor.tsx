// One text file's conflicts, one at a time: the incoming and current sides with per-line keep boxes,
// the AI suggestion, the optional base, and the whole result with the current region editable in place.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Checkbox from '@mui/material/Checkbox';
import Chip from '@mui/material/Chip';
import IconButton from '@mui/material/IconButton';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { alpha, useTheme, type Theme } from '@mui/material/styles';
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import type { ConflictFile } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { VirtualRows } from '../../ui/VirtualRows';
import {
  alignLines, buildResolvedText, conflictsOf, deltaAgainstBase, isResolved, lineKey, nextOpenAfter, resolutionStatus,
  suggestionOrigin, takeSelection, type Conflict, type Customs, type Delta, type Selections,
  type Status, type Suggestions, type Take,
} from './rules';
import { wordDiff, type WordRun } from '../diff/rules';

export interface ConflictEditorProps {
  file: ConflictFile;
  choices: Selections;
  custom: Customs;
  suggestions: Suggestions;
  onSetSelection: (n: number, set: Set<string>) => void;
  onToggleLine: (n: number, key: string) => void;
  onChooseAll: (side: 'ours' | 'theirs') => void;
  onAcceptSuggestion: (n: number) => void;
  onDismissSuggestion: (n: number) => void;
  onCustomChange: (n: number, text: string) => void;
}

const ROW_H = 20;
const FOLD = 3;
const ADVANCE_MS = 420;
const KEYS: Record<string, string> = { '1': 'incoming', '2': 'current', '3': 'both', a: 'accept', j: 'next', k: 'prev', u: 'undo', b: 'base' };
const mono = { fontFamily: MONO, fontSize: '0.76rem' };

const sideColour = (t: Theme, side: 'theirs' | 'ours') => (side === 'theirs' ? t.palette.info.main : t.palette.success.main);

function typingIn(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el) return false;
  if (el.tagName === 'INPUT') return !['checkbox', 'radio', 'button'].includes((el as HTMLInputElement).type);
  return el.tagName === 'TEXTAREA' || el.tagName === 'SELECT' || el.isContentEditable;
}

function deltaText(d: Delta): string {
  if (d.kind === 'changed') return translate('merge.delta.changed', { n: d.n });
  return translate(`merge.delta.${d.kind}`);
}

function Segs({ segs, colour }: { segs: WordRun[]; colour: string }) {
  return <>{segs.map((s, i) => (s.changed ? <Box component="span" key={i} sx={{ bgcolor: alpha(colour, 0.32), borderRadius: '2px' }}>{s.text}</Box> : <span key={i}>{s.text}</span>))}</>;
}

interface PaneProps {
  side: 'theirs' | 'ours';
  conflict: Conflict;
  n: number;
  before: string[];
  after: string[];
  folded: boolean;
  onFold: () => void;
  selection: ReadonlySet<string> | undefined;
  taken: boolean;
  onToggle: (key: string) => void;
  rows: { line: number | null; other: number | null; same: boolean }[];
}

function SidePane({ side, conflict, before, after, folded, onFold, selection, taken, onToggle, rows }: PaneProps) {
  const colour = sideColour(useTheme(), side);
  const lines = side === 'theirs' ? conflict.theirs : conflict.ours;
  const otherLines = side === 'theirs' ? conflict.ours : conflict.theirs;
  const label = side === 'theirs' ? conflict.theirs_label : conflict.ours_label;
  const shownBefore = folded ? before.slice(-FOLD) : before;
  const shownAfter = folded ? after.slice(0, FOLD) : after;
  const foldable = before.length > FOLD || after.length > FOLD;
  const ctxRow = (text: string, i: number) => (
    <Box key={i} sx={{ ...mono, display: 'flex', height: ROW_H, alignItems: 'center', color: 'text.secondary', opacity: 0.75, pl: 4.5, whiteSpace: 'pre' }}>{text || ' '}</Box>
  );
  const foldControl = (hidden: number, where: 'above' | 'below') =>
    foldable && (
      <Box
        component="button"
        type="button"
        onClick={onFold}
        sx={{ ...mono, display: 'block', width: '100%', textAlign: 'left', border: 1, borderStyle: 'dashed', borderColor: 'divider', bgcolor: 'transparent', color: 'text.secondary', cursor: 'pointer', px: 1, py: 0.25, my: 0.25, borderRadius: 0.5 }}
      >
        {folded ? (hidden > 0 ? translate(where === 'above' ? 'merge.moreAbove' : 'merge.moreBelow', { n: hidden }) : null) : translate('merge.foldContext')}
      </Box>
    );
  return (
    <Box
      data-testid={`side-${side}`}
      sx={(t) => ({
        flex: 1, minWidth: 0, border: 1, borderRadius: 1, overflow: 'hidden', display: 'flex', flexDirection: 'column',
        borderColor: taken ? sideColour(t, side) : 'divider', boxShadow: taken ? `0 0 0 1px ${sideColour(t, side)}` : 'none',
      })}
    >
      <Box sx={(t) => ({ display: 'flex', alignItems: 'center', gap: 1, px: 1.25, py: 0.5, borderBottom: 1, borderColor: 'divider', bgcolor: alpha(sideColour(t, side), 0.08) })}>
        <Typography variant="caption" sx={(t) => ({ fontWeight: 800, color: sideColour(t, side) })}>
          {side === 'theirs' ? `← ${translate('merge.incoming')}` : `${translate('merge.current')} →`}
        </Typography>
        <Box component="span" sx={{ ...mono, flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', color: 'text.secondary' }}>{label}</Box>
        <Typography variant="caption" color="text.secondary">{translate('merge.lines', { n: lines.length })}</Typography>
      </Box>
      <Box sx={{ maxHeight: 280, overflow: 'auto', py: 0.5 }}>
        {before.length > FOLD && foldControl(before.length - shownBefore.length, 'above')}
        {shownBefore.map(ctxRow)}
        {lines.length === 0 && (
          <Typography variant="caption" sx={{ display: 'block', fontStyle: 'italic', color: 'text.secondary', pl: 4.5, py: 0.5 }}>{translate('merge.sideEmpty')}</Typography>
        )}
        {rows.map((r) => {
          if (r.line === null) return null;
          const text = lines[r.line];
          const key = lineKey(side, r.line);
          const kept = selection?.has(key) ?? false;
          const differs = !r.same;
          const words = differs && r.other !== null ? wordDiff(side === 'theirs' ? text : otherLines[r.other], side === 'theirs' ? otherLines[r.other] : text) : null;
          const segs = words ? (side === 'theirs' ? words.old : words.new) : null;
          return (
            <Box
              key={key}
              data-testid="side-row"
              sx={(t) => ({
                display: 'flex', alignItems: 'center', minHeight: ROW_H, pr: 1,
                bgcolor: differs ? alpha(sideColour(t, side), segs ? 0.11 : 0.2) : undefined,
              })}
            >
              <Checkbox
                size="small"
                checked={kept}
                onChange={() => onToggle(key)}
                inputProps={{ 'aria-label': translate('merge.keepLine') }}
                sx={{ p: 0.25, mx: 0.5, '& .MuiSvgIcon-root': { fontSize: 16 } }}
              />
              <Box sx={{ ...mono, whiteSpace: 'pre', textDecoration: !kept && selection && selection.size > 0 ? 'line-through' : 'none', opacity: !kept && selection && selection.size > 0 ? 0.42 : 1 }}>
                {segs ? <Segs segs={segs} colour={colour} /> : text || ' '}
              </Box>
            </Box>
          );
        })}
        {shownAfter.map(ctxRow)}
        {after.length > FOLD && foldControl(after.length - shownAfter.length, 'below')}
      </Box>
    </Box>
  );
}

const STATUS_RESOLVED: Record<Status, boolean> = { unresolved: false, incoming: true, current: true, both: true, ai: true, edited: true, partial: true };

export function ConflictEditor(props: ConflictEditorProps) {
  const { file, choices, custom, suggestions, onSetSelection, onToggleLine, onChooseAll, onAcceptSuggestion, onDismissSuggestion, onCustomChange } = props;
  const conflicts = useMemo(() => conflictsOf(file), [file]);
  const [pos, setPos] = useState(0);
  const [showBase, setShowBase] = useState(false);
  const [unfolded, setUnfolded] = useState<Set<number>>(new Set());
  const [hidden, setHidden] = useState<Set<number>>(new Set());
  const [editing, setEditing] = useState<{ seed: string; text: string } | null>(null);
  const advance = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const resultBox = useRef<HTMLDivElement | null>(null);
  useEffect(() => () => clearTimeout(advance.current), []);

  const built = useMemo(() => buildResolvedText(file, choices, custom), [file, choices, custom]);
  const anyBase = conflicts.some((c) => c.base !== undefined);
  const at = Math.min(pos, Math.max(0, conflicts.length - 1));
  const c = conflicts[at];
  const region = built.regions[at];

  // The current region stands one third down the result pane.
  useEffect(() => {
    const box = resultBox.current;
    if (!box || !region) return;
    box.scrollTo({ top: Math.max(0, region.start * ROW_H - box.clientHeight / 3), behavior: 'smooth' });
  }, [at, region?.start, region?.end]); // eslint-disable-line react-hooks/exhaustive-deps

  if (conflicts.length === 0) {
    return <Typography sx={{ p: 3 }} color="success.main">{translate('merge.allResolved')}</Typography>;
  }

  const unresolved = conflicts.filter((_, n) => !isResolved(n, choices, custom)).length;
  const sel = choices.get(at);
  const suggestion = suggestions.get(at);
  const status = resolutionStatus(c, sel, custom.get(at), suggestion);
  const resolved = STATUS_RESOLVED[status];

  const moveTo = (n: number) => {
    setEditing(null);
    setPos(Math.max(0, Math.min(conflicts.length - 1, n)));
  };
  const scheduleAdvance = () => {
    const next = nextOpenAfter(at, conflicts.length, choices, custom);
    clearTimeout(advance.current);
    if (next !== null) advance.current = setTimeout(() => moveTo(next), ADVANCE_MS);
  };
  const take = (t: Take) => {
    setEditing(null);
    if (custom.has(at)) onDismissSuggestion(at);
    onSetSelection(at, takeSelection(c, t));
    scheduleAdvance();
  };
  const accept = () => {
    if (!suggestion) return;
    setHidden((h) => { const next = new Set(h); next.delete(at); return next; });
    onAcceptSuggestion(at);
    scheduleAdvance();
  };
  const undo = () => {
    setEditing(null);
    if (custom.has(at)) onDismissSuggestion(at);
    onSetSelection(at, new Set());
  };
  const toggle = (key: string) => {
    if (custom.has(at)) onDismissSuggestion(at);
    onToggleLine(at, key);
  };
  const startEdit = () => {
    // an edit started right after a take stays on this conflict
    clearTimeout(advance.current);
    const seed = built.lines.slice(region.start, region.end).join('\n');
    setEditing({ seed, text: seed });
  };
  const commitEdit = () => {
    if (editing && editing.text !== editing.seed) onCustomChange(at, editing.text);
    setEditing(null);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.metaKey || e.ctrlKey || e.altKey || typingIn(e.target)) return;
    const what = KEYS[e.key.toLowerCase()];
    if (!what) return;
    e.preventDefault();
    if (what === 'incoming' || what === 'current' || what === 'both') take(what);
    else if (what === 'accept') accept();
    else if (what === 'next') moveTo(at + 1);
    else if (what === 'prev') moveTo(at - 1);
    else if (what === 'undo') undo();
    else if (what === 'base' && anyBase) setShowBase((b) => !b);
  };

  // context around the conflict: the segments just before and after it
  const segIndex = file.segments.indexOf(c);
  const prev = file.segments[segIndex - 1];
  const next = file.segments[segIndex + 1];
  const before = prev?.kind === 'context' ? prev.lines : [];
  const after = next?.kind === 'context' ? next.lines : [];
  const folded = !unfolded.has(at);
  const onFold = () => setUnfolded((u) => { const s = new Set(u); if (s.has(at)) s.delete(at); else s.add(at); return s; });
  const rows = alignLines(c.theirs, c.ours);
  const theirRows = rows.filter((r) => r.theirs !== null).map((r) => ({ line: r.theirs, other: r.ours, same: r.same }));
  const ourRows = rows.filter((r) => r.ours !== null).map((r) => ({ line: r.ours, other: r.theirs, same: r.same }));
  const takenIncoming = status === 'incoming' || status === 'both';
  const takenCurrent = status === 'current' || status === 'both';
  const cardShown = suggestion && !hidden.has(at);

  const takeButton = (t: Take, label: string, hint: string, colour: 'info' | 'success' | 'inherit') => (
    <Button
      size="small"
      color={colour}
      variant={status === t ? 'contained' : 'outlined'}
      onClick={() => take(t)}
      data-testid={`take-${t}`}
      endIcon={<Box component="kbd" sx={{ ...mono, fontSize: '0.65rem', opacity: 0.7 }}>{hint}</Box>}
    >
      {label}
    </Button>
  );

  const chip = (
    <Chip
      size="small"
      data-testid="conflict-status"
      label={`${resolved ? '✓ ' : ''}${translate(`merge.status.${status}`)}`}
      color={resolved ? 'success' : 'warning'}
      variant={resolved ? 'filled' : 'outlined'}
    />
  );

  const resultRow = (line: string, i: number): ReactNode => {
    const inCurrent = region && i >= region.start && i < region.end;
    const inOther = !inCurrent && built.regions.some((r) => i >= r.start && i < r.end);
    return (
      <Box
        onClick={inCurrent && resolved && !editing ? () => startEdit() : undefined}
        sx={(t) => ({
          display: 'flex', height: ROW_H, alignItems: 'center', ...mono, whiteSpace: 'pre',
          bgcolor: inCurrent ? alpha(resolved ? t.palette.success.main : t.palette.warning.main, 0.12) : inOther ? alpha(t.palette.warning.main, 0.05) : undefined,
          borderLeft: 3, borderColor: inCurrent ? (resolved ? 'success.main' : 'warning.main') : 'transparent',
          color: inCurrent && !resolved ? 'warning.main' : 'text.primary',
          cursor: inCurrent && resolved ? 'text' : 'default',
        })}
      >
        <Box component="span" sx={{ width: 44, flexShrink: 0, textAlign: 'right', pr: 1.25, color: 'text.disabled', userSelect: 'none' }}>{i + 1}</Box>
        <span>{line || ' '}</span>
      </Box>
    );
  };

  const rowsOf = (lines: string[], offset: number) => (
    <VirtualRows items={lines} rowH={ROW_H} wide keyOf={(_, i) => i + offset} render={(line, i) => resultRow(line, i + offset)} />
  );
  const editor = editing && region && (
    <Box
      component="textarea"
      autoFocus
      data-testid="edit-region"
      value={editing.text}
      rows={Math.max(1, editing.text.split('\n').length)}
      onChange={(e: React.ChangeEvent<HTMLTextAreaElement>) => setEditing((ed) => (ed ? { ...ed, text: e.target.value } : ed))}
      onKeyDown={(e: React.KeyboardEvent<HTMLTextAreaElement>) => {
        e.stopPropagation();
        if (e.key === 'Escape') { e.preventDefault(); setEditing(null); }
        if (e.key === 'Enter' && (e.metaKey || e.ctrlKey)) { e.preventDefault(); commitEdit(); }
      }}
      sx={(t: Theme) => ({ ...mono, lineHeight: `${ROW_H}px`, width: '100%', resize: 'vertical', border: 0, borderLeft: 3, borderColor: 'warning.main', bgcolor: alpha(t.palette.warning.main, 0.08), color: 'text.primary', outline: 'none', p: 0, pl: '44px', display: 'block', boxSizing: 'border-box' })}
    />
  );

  return (
    <Box tabIndex={0} onKeyDown={onKeyDown} data-testid="conflict-editor" sx={{ display: 'flex', flexDirection: 'column', minHeight: 420, height: '100%', outline: 'none' }}>
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, flexWrap: 'wrap', pb: 1 }}>
        {unresolved > 0
          ? <Chip size="small" color="warning" label={translate('merge.remaining', { n: unresolved })} />
          : <Chip size="small" color="success" label={translate('merge.allResolved')} />}
        <Tooltip title={translate('shortcuts.prevConflict')}><span><IconButton size="small" disabled={at === 0} onClick={() => moveTo(at - 1)} aria-label={translate('shortcuts.prevConflict')}>↑</IconButton></span></Tooltip>
        <Typography variant="body2" sx={{ fontWeight: 600 }} data-testid="conflict-of">{translate('merge.conflictOf', { n: at + 1, total: conflicts.length })}</Typography>
        <Tooltip title={translate('shortcuts.nextConflict')}><span><IconButton size="small" disabled={at >= conflicts.length - 1} onClick={() => moveTo(at + 1)} aria-label={translate('shortcuts.nextConflict')}>↓</IconButton></span></Tooltip>
        <Box sx={{ flex: 1 }} />
        <Button size="small" onClick={() => onChooseAll('theirs')}>{translate('merge.allTheirs')}</Button>
        <Button size="small" onClick={() => onChooseAll('ours')}>{translate('merge.allOurs')}</Button>
        {anyBase ? (
          <Button size="small" variant={showBase ? 'contained' : 'text'} onClick={() => setShowBase((b) => !b)} data-testid="toggle-base">
            {translate(showBase ? 'merge.hideBase' : 'merge.showBase')}&nbsp;<Box component="kbd" sx={{ ...mono, fontSize: '0.65rem', opacity: 0.7 }}>B</Box>
          </Button>
        ) : (
          <Tooltip title={translate('merge.noBaseWhy')}><Chip size="small" variant="outlined" label={translate('merge.noBaseChip')} /></Tooltip>
        )}
      </Box>

      <Box sx={{ flex: '55 1 0', minHeight: 0, overflow: 'auto', display: 'flex', flexDirection: 'column', gap: 1, pr: 0.5 }}>
        <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, flexWrap: 'wrap' }}>
          {chip}
          {c.base && (
            <Typography variant="caption" color="text.secondary">
              {translate('merge.delta', { incoming: deltaText(deltaAgainstBase(c.base, c.theirs)), current: deltaText(deltaAgainstBase(c.base, c.ours)) })}
            </Typography>
          )}
        </Box>
        <Box sx={{ display: 'flex', gap: 1, flexDirection: { xs: 'column', md: 'row' } }}>
          <SidePane side="theirs" conflict={c} n={at} before={before} after={after} folded={folded} onFold={onFold} selection={sel} taken={takenIncoming} onToggle={toggle} rows={theirRows} />
          <SidePane side="ours" conflict={c} n={at} before={before} after={after} folded={folded} onFold={onFold} selection={sel} taken={takenCurrent} onToggle={toggle} rows={ourRows} />
        </Box>
        <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, flexWrap: 'wrap' }}>
          {takeButton('incoming', `← ${translate('merge.takeIncoming')}`, '1', 'info')}
          {takeButton('current', `${translate('merge.takeCurrent')} →`, '2', 'success')}
          {takeButton('both', translate('merge.both'), '3', 'inherit')}
          {suggestion && hidden.has(at) && (
            <Button size="small" color="secondary" onClick={() => setHidden((h) => { const s = new Set(h); s.delete(at); return s; })}>✦ {translate('merge.ai.title')}</Button>
          )}
          {resolved && (
            <Tooltip title={translate('merge.resetHint')}>
              <Button size="small" onClick={undo} data-testid="conflict-undo" endIcon={<Box component="kbd" sx={{ ...mono, fontSize: '0.65rem', opacity: 0.7 }}>U</Box>}>{translate('merge.undo')}</Button>
            </Tooltip>
          )}
          <Box sx={{ flex: 1 }} />
          <Typography variant="caption" color="text.secondary">{translate('merge.lineHint')}</Typography>
        </Box>
        {cardShown && suggestion && (
          <Box data-testid="suggestion-card" sx={(t) => ({ border: 1, borderColor: alpha(t.palette.secondary.main, 0.5), borderRadius: 1, p: 1.25, bgcolor: alpha(t.palette.secondary.main, 0.04) })}>
            <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, mb: 0.75 }}>
              <Typography variant="subtitle2" color="secondary.main" sx={{ fontWeight: 800 }}>✦ {translate('merge.ai.title')}</Typography>
              <Chip size="small" label={translate(`merge.ai.confidence.${suggestion.confidence}`)} color={suggestion.confidence === 'high' ? 'success' : suggestion.confidence === 'medium' ? 'warning' : 'error'} variant="outlined" />
              <Box sx={{ flex: 1 }} />
              {status === 'ai' ? (
                <Button size="small" onClick={() => onDismissSuggestion(at)}>{translate('merge.ai.undo')}</Button>
              ) : (
                <>
                  <Button size="small" onClick={() => setHidden((h) => new Set(h).add(at))}>{translate('merge.ai.dismiss')}</Button>
                  <Button size="small" variant="contained" color="secondary" onClick={accept} data-testid="ai-accept">
                    {translate('merge.ai.accept')}&nbsp;<Box component="kbd" sx={{ ...mono, fontSize: '0.65rem', opacity: 0.8 }}>A</Box>
                  </Button>
                </>
              )}
            </Box>
            {suggestion.rationale && <Typography variant="body2" color="text.secondary" sx={{ mb: 0.75 }}>{suggestion.rationale}</Typography>}
            <Box sx={{ maxHeight: 200, overflow: 'auto', border: 1, borderColor: 'divider', borderRadius: 0.5 }}>
              {suggestion.code.replace(/\n$/, '').split('\n').map((line, i) => {
                const origin = suggestionOrigin(line, c);
                const mark = origin === 'incoming' ? '←' : origin === 'current' ? '→' : origin === 'model' ? '✦' : '';
                return (
                  <Tooltip key={i} title={translate(`merge.origin.${origin}`)} placement="left">
                    <Box sx={(t) => ({ display: 'flex', minHeight: ROW_H, alignItems: 'center', ...mono, whiteSpace: 'pre', bgcolor: origin === 'model' ? alpha(t.palette.secondary.main, 0.1) : undefined })}>
                      <Box component="span" sx={(t) => ({ width: 26, flexShrink: 0, textAlign: 'center', color: origin === 'incoming' ? t.palette.info.main : origin === 'current' ? t.palette.success.main : t.palette.secondary.main })}>{mark}</Box>
                      <span>{line || ' '}</span>
                    </Box>
                  </Tooltip>
                );
              })}
            </Box>
            <Typography variant="caption" color="text.secondary" sx={{ display: 'block', mt: 0.5 }}>{translate('merge.aiLegend')}</Typography>
          </Box>
        )}
        {showBase && c.base && (
          <Box data-testid="base-panel" sx={{ border: 1, borderColor: 'divider', borderRadius: 1, p: 1 }}>
            <Box sx={{ display: 'flex', alignItems: 'center', mb: 0.5 }}>
              <Typography variant="subtitle2" sx={{ flex: 1, fontWeight: 700 }}>{translate('merge.baseTitle')}</Typography>
              <Button size="small" onClick={() => setShowBase(false)}>{translate('merge.hideBase')}</Button>
            </Box>
            <Box sx={{ maxHeight: 180, overflow: 'auto' }}>
              {c.base.map((l, i) => <Box key={i} sx={{ ...mono, whiteSpace: 'pre', minHeight: ROW_H }}>{l || ' '}</Box>)}
            </Box>
          </Box>
        )}
      </Box>

      <Box sx={{ flex: '45 1 0', minHeight: 160, display: 'flex', flexDirection: 'column', borderTop: 1, borderColor: 'divider', pt: 1, mt: 1 }}>
        <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, mb: 0.5 }}>
          <Typography variant="overline" sx={{ fontWeight: 700, color: 'text.secondary', lineHeight: 1.6 }}>{translate('merge.result')}</Typography>
          {status === 'edited' && <Chip size="small" label={translate('merge.edited')} color="warning" variant="outlined" />}
          <Box sx={{ flex: 1 }} />
          {editing ? (
            <>
              <Button size="small" onClick={() => setEditing(null)}>{translate('merge.cancelEdit')}</Button>
              <Button size="small" variant="contained" onClick={commitEdit} data-testid="edit-done">{translate('merge.doneEdit')}</Button>
            </>
          ) : (
            <Typography variant="caption" color="text.secondary">{translate(resolved ? 'merge.editHint' : 'merge.editUnresolvedHint')}</Typography>
          )}
        </Box>
        <Box ref={resultBox} data-testid="conflict-result" sx={{ flex: 1, minHeight: 0, overflow: 'auto', border: 1, borderColor: 'divider', borderRadius: 1 }}>
          {editor ? (
            <>
              {rowsOf(built.lines.slice(0, region.start), 0)}
              {editor}
              {rowsOf(built.lines.slice(region.end), region.end)}
            </>
          ) : rowsOf(built.lines, 0)}
        </Box>
      </Box>
    </Box>
  );
}
