// The interactive rebase editor: reorder the commits, pick an action for each, and run the plan.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import IconButton from '@mui/material/IconButton';
import TextField from '@mui/material/TextField';
import ToggleButton from '@mui/material/ToggleButton';
import ToggleButtonGroup from '@mui/material/ToggleButtonGroup';
import Typography from '@mui/material/Typography';
import { alpha, type Theme } from '@mui/material/styles';
import { useEffect, useState } from 'react';
import type { Commit, Oid, RebasePlan } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { DialogFrame } from '../../ui/DialogFrame';
import { actionCounts, initialRows, moveRow, planError, planOf, REBASE_ACTIONS, resultingCount, type PlanRow, type RebaseAction } from './rules';

export interface RebaseDialogProps {
  open: boolean;
  busy: boolean;
  commits: Commit[];
  onto: Oid;
  onClose: () => void;
  onExecute: (plan: RebasePlan) => void;
}

const colourOf = (t: Theme, a: RebaseAction) =>
  a === 'pick' ? t.palette.text.secondary : a === 'reword' ? t.palette.primary.main : a === 'fixup' ? t.palette.secondary.main : a === 'squash' ? t.palette.warning.main : t.palette.error.main;

export function RebaseDialog({ open, busy, commits, onto, onClose, onExecute }: RebaseDialogProps) {
  const [initial, setInitial] = useState<PlanRow[]>(() => initialRows({ commits, onto }));
  const [rows, setRows] = useState<PlanRow[]>(initial);
  const [dragging, setDragging] = useState<number | null>(null);
  const [over, setOver] = useState<number | null>(null);

  useEffect(() => {
    const fresh = initialRows({ commits, onto });
    setInitial(fresh);
    setRows(fresh);
  }, [commits, onto]);

  const error = planError(rows, initial);
  const move = (from: number, to: number) => setRows((r) => moveRow(r, from, to));
  const setRow = (i: number, patch: Partial<PlanRow>) => setRows((r) => r.map((x, k) => (k === i ? { ...x, ...patch } : x)));
  const run = () => {
    if (!error && !busy) onExecute(planOf(rows, onto));
  };

  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      busy={busy}
      maxWidth="md"
      scroll
      testId="rebase-dialog"
      title={translate('rebase.title')}
      subtitle={translate('rebase.subtitle', { n: rows.length, onto: onto.slice(0, 7) })}
      onSubmit={run}
      submitDisabled={!!error}
      actions={
        <>
          <Box sx={{ flex: 1, display: 'flex', gap: 0.75, alignItems: 'center', flexWrap: 'wrap' }}>
            {actionCounts(rows).map(([a, n]) => (
              <Chip key={a} size="small" variant="outlined" label={`${translate(`rebase.action.${a}`)} ${n}`} sx={(t) => ({ color: colourOf(t, a), borderColor: colourOf(t, a) })} />
            ))}
            <Typography variant="caption" color="text.secondary">{translate('rebase.resulting', { n: resultingCount(rows) })}</Typography>
          </Box>
          <Button onClick={onClose} disabled={busy}>{translate('common.cancel')}</Button>
          <Button variant="contained" onClick={run} disabled={!!error || busy} data-testid="rebase-execute">
            {translate(busy ? 'rebase.running' : 'rebase.execute')}
          </Button>
        </>
      }
    >
      <Box role="list" sx={{ display: 'flex', flexDirection: 'column', gap: 0.5 }}>
        {rows.map((r, i) => (
          <Box
            key={r.oid}
            role="listitem"
            data-testid="rebase-row"
            onDragOver={(e) => {
              if (dragging === null) return;
              e.preventDefault();
              setOver(i);
            }}
            onDragLeave={() => setOver((o) => (o === i ? null : o))}
            onDrop={(e) => {
              e.preventDefault();
              if (dragging !== null) move(dragging, i);
              setDragging(null);
              setOver(null);
            }}
            sx={(t) => ({
              display: 'flex', alignItems: 'center', gap: 1, px: 1, py: 0.5, borderRadius: 1,
              borderLeft: 3, borderColor: r.action === 'pick' ? 'transparent' : colourOf(t, r.action),
              bgcolor: r.action === 'pick' ? t.palette.action.hover : alpha(colourOf(t, r.action), 0.06),
              opacity: dragging === i ? 0.4 : r.action === 'drop' ? 0.7 : 1,
              outline: over === i && dragging !== i ? `2px solid ${t.palette.primary.main}` : 'none',
            })}
          >
            <IconButton
              size="small"
              aria-label={translate('rebase.drag')}
              title={translate('rebase.drag')}
              draggable={!busy}
              tabIndex={busy ? -1 : 0}
              onDragStart={(e) => {
                e.dataTransfer.setData('text/plain', r.oid);
                e.dataTransfer.effectAllowed = 'move';
                const row = (e.currentTarget as HTMLElement).closest('[role="listitem"]');
                if (row) e.dataTransfer.setDragImage(row, 12, 12);
                setDragging(i);
              }}
              onDragEnd={() => { setDragging(null); setOver(null); }}
              onKeyDown={(e) => {
                if (!e.altKey || busy) return;
                if (e.key === 'ArrowUp' && i > 0) { e.preventDefault(); move(i, i - 1); }
                if (e.key === 'ArrowDown' && i < rows.length - 1) { e.preventDefault(); move(i, i + 1); }
              }}
              sx={{ cursor: busy ? 'default' : 'grab', fontSize: 14, color: 'text.secondary' }}
            >
              ⠿
            </IconButton>
            <Box sx={{ display: 'flex', flexDirection: 'column' }}>
              <IconButton size="small" disabled={busy || i === 0} onClick={() => move(i, i - 1)} sx={{ p: 0, fontSize: 10 }} aria-label="▲">▲</IconButton>
              <IconButton size="small" disabled={busy || i === rows.length - 1} onClick={() => move(i, i + 1)} sx={{ p: 0, fontSize: 10 }} aria-label="▼">▼</IconButton>
            </Box>
            <ToggleButtonGroup
              size="small"
              exclusive
              value={r.action}
              disabled={busy}
              onChange={(_, a: RebaseAction | null) => { if (a) setRow(i, { action: a }); }}
              sx={{ '& .MuiToggleButton-root': { px: 0.9, py: 0.15, fontSize: '0.7rem', textTransform: 'none' } }}
            >
              {REBASE_ACTIONS.map((a) => (
                <ToggleButton key={a} value={a} data-testid={`action-${a}`} sx={(t) => ({ '&.Mui-selected': { color: colourOf(t, a), bgcolor: alpha(colourOf(t, a), 0.14) } })}>
                  {translate(`rebase.action.${a}`)}
                </ToggleButton>
              ))}
            </ToggleButtonGroup>
            <Box component="code" sx={{ fontFamily: MONO, fontSize: '0.74rem', color: 'text.secondary' }}>{r.oid.slice(0, 7)}</Box>
            {r.action === 'reword' || r.action === 'squash' ? (
              <TextField
                autoFocus
                size="small"
                fullWidth
                disabled={busy}
                value={r.newMessage}
                placeholder={translate(r.action === 'reword' ? 'rebase.newMessage' : 'rebase.squashMessage')}
                onChange={(e) => setRow(i, { newMessage: e.target.value })}
                slotProps={{ htmlInput: { 'data-testid': 'rebase-message' } }}
                sx={{ '& input': { py: 0.5, fontSize: '0.82rem' } }}
              />
            ) : (
              <Typography variant="body2" noWrap sx={{ flex: 1, minWidth: 0, textDecoration: r.action === 'drop' ? 'line-through' : 'none' }}>{r.summary}</Typography>
            )}
          </Box>
        ))}
      </Box>
      {error && <Typography variant="body2" color="warning.main" sx={{ mt: 1.5 }} data-testid="rebase-error">{translate(error)}</Typography>}
    </DialogFrame>
  );
}

export default RebaseDialog;
