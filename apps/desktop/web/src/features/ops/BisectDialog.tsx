// Bisect: start from a good and a bad commit, mark each tested commit, end at the first bad one.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import CircularProgress from '@mui/material/CircularProgress';
import LinearProgress from '@mui/material/LinearProgress';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { alpha } from '@mui/material/styles';
import { useEffect, useState } from 'react';
import * as api from '../../api/operations';
import { errorMessage } from '../../api/errors';
import type { BisectState } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { DialogFrame } from '../../ui/DialogFrame';
import { ErrorBanner } from '../../ui/ErrorBanner';
import type { Severity } from '../../ui/Toast';

export interface BisectDialogProps {
  open: boolean;
  path: string;
  onClose: () => void;
  onToast: (severity: Severity, text: string) => void;
  onRefresh: () => void;
}

function CommitLine({ oid, summary }: { oid: string; summary: string }) {
  return (
    <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, minWidth: 0 }}>
      <Chip size="small" label={oid.slice(0, 8)} sx={{ fontFamily: MONO }} />
      <Typography variant="body2" noWrap sx={{ fontWeight: 600 }}>{summary}</Typography>
    </Box>
  );
}

export function BisectDialog({ open, path, onClose, onToast, onRefresh }: BisectDialogProps) {
  const [good, setGood] = useState('');
  const [bad, setBad] = useState('HEAD');
  const [state, setState] = useState<BisectState | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!open) return;
    setGood('');
    setBad('HEAD');
    setState(null);
    setError(null);
    api.bisectStatus(path).then(setState, (e) => setError(errorMessage(e)));
  }, [open, path]);

  const run = async (work: () => Promise<BisectState | null | void>, toast?: string) => {
    setBusy(true);
    setError(null);
    try {
      const next = await work();
      setState(next ?? (await api.bisectStatus(path)));
      onRefresh();
      if (toast) onToast('success', toast);
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };
  // The dialog closes after a reset whether or not it worked.
  const reset = async () => {
    setBusy(true);
    try {
      await api.bisectReset(path);
      onRefresh();
      onToast('success', translate('bisect.ended'));
    } catch (e) {
      onToast('error', errorMessage(e));
    } finally {
      setBusy(false);
      onClose();
    }
  };

  const canStart = good.trim() !== '' && bad.trim() !== '' && !busy;
  const start = () => {
    if (canStart) void run(() => api.bisectStart(path, good.trim(), bad.trim()), translate('bisect.started'));
  };
  const active = state?.active ?? false;
  const found = active && !!state?.badCommit;

  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      busy={busy}
      testId="bisect-dialog"
      title={translate('bisect.title')}
      subtitle={translate('bisect.subtitle')}
      onSubmit={!active ? start : undefined}
      submitDisabled={!canStart}
      actions={
        state === null ? undefined : !active ? (
          <>
            <Button onClick={onClose} disabled={busy}>{translate('common.cancel')}</Button>
            <Button variant="contained" disabled={!canStart} onClick={start} data-testid="bisect-start">{translate('bisect.start')}</Button>
          </>
        ) : found ? (
          <Button variant="contained" onClick={() => void reset()} disabled={busy} data-testid="bisect-done">{translate('bisect.done')}</Button>
        ) : (
          <Button color="error" onClick={() => void reset()} disabled={busy} data-testid="bisect-stop">{translate('bisect.stop')}</Button>
        )
      }
    >
      <ErrorBanner error={error} onClose={() => setError(null)} sx={{ mb: 1.5 }} />
      {state === null ? (
        !error && <Box sx={{ display: 'flex', justifyContent: 'center', py: 3 }}><CircularProgress size={22} /></Box>
      ) : !active ? (
        <Box sx={{ display: 'flex', flexDirection: 'column', gap: 2 }}>
          <Typography variant="body2" color="text.secondary">{translate('bisect.intro')}</Typography>
          <TextField size="small" label={translate('bisect.bad')} helperText={translate('bisect.badHelp')} value={bad} onChange={(e) => setBad(e.target.value)} disabled={busy} slotProps={{ htmlInput: { 'data-testid': 'bisect-bad', style: { fontFamily: MONO } } }} />
          <TextField autoFocus size="small" label={translate('bisect.good')} helperText={translate('bisect.goodHelp')} value={good} onChange={(e) => setGood(e.target.value)} disabled={busy} slotProps={{ htmlInput: { 'data-testid': 'bisect-good', style: { fontFamily: MONO } } }} />
        </Box>
      ) : found ? (
        <Box data-testid="bisect-found" sx={(t) => ({ p: 2, borderRadius: 1, border: 1, borderColor: 'error.main', bgcolor: alpha(t.palette.error.main, 0.06), display: 'flex', flexDirection: 'column', gap: 1 })}>
          <Typography variant="overline" color="error.main" sx={{ fontWeight: 800, lineHeight: 1.4 }}>{translate('bisect.firstBad')}</Typography>
          <CommitLine oid={state!.badCommit} summary={state!.badSummary} />
          <Typography variant="body2" color="text.secondary">{translate('bisect.firstBadHelp')}</Typography>
        </Box>
      ) : (
        <Box sx={{ display: 'flex', flexDirection: 'column', gap: 1.5 }} data-testid="bisect-testing">
          <Typography variant="overline" color="text.secondary" sx={{ fontWeight: 700, lineHeight: 1.4 }}>{translate('bisect.testing')}</Typography>
          <CommitLine oid={state!.current} summary={state!.currentSummary} />
          {(state!.revsLeft !== null || state!.stepsLeft !== null) && (
            <Typography variant="caption" color="text.secondary" data-testid="bisect-remaining">
              {translate('bisect.remaining', { revs: state!.revsLeft ?? 0, steps: state!.stepsLeft ?? 0 })}
            </Typography>
          )}
          <Typography variant="body2">{translate('bisect.prompt')}</Typography>
          <Box sx={{ display: 'flex', gap: 1 }}>
            <Button variant="outlined" color="success" disabled={busy} onClick={() => void run(() => api.bisectMark(path, false))} data-testid="bisect-good-btn">{translate('bisect.markGood')}</Button>
            <Button variant="outlined" color="error" disabled={busy} onClick={() => void run(() => api.bisectMark(path, true))} data-testid="bisect-bad-btn">{translate('bisect.markBad')}</Button>
            <Button disabled={busy} onClick={() => void run(() => api.bisectSkip(path))}>{translate('bisect.skip')}</Button>
          </Box>
          <Box sx={{ height: 2 }}>{busy && <LinearProgress sx={{ height: 2 }} />}</Box>
        </Box>
      )}
    </DialogFrame>
  );
}

export default BisectDialog;
