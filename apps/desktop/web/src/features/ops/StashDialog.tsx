// The stash manager: stash the current changes, and preview, apply, pop or drop each stash.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Checkbox from '@mui/material/Checkbox';
import CircularProgress from '@mui/material/CircularProgress';
import FormControlLabel from '@mui/material/FormControlLabel';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useEffect, useRef, useState } from 'react';
import * as api from '../../api/operations';
import { errorMessage } from '../../api/errors';
import type { FileDiff, StashEntry } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { useConfirm } from '../../ui/Confirm';
import { DialogFrame } from '../../ui/DialogFrame';
import { ErrorBanner } from '../../ui/ErrorBanner';
import { DiffStatCard } from '../diff/DiffStatCard';
import { MultiFileDiff } from '../diff/MultiFileDiff';

export interface StashDialogProps {
  open: boolean;
  path: string;
  hasChanges: boolean;
  onClose: () => void;
  onChanged: () => void;
}

export function StashDialog({ open, path, hasChanges, onClose, onChanged }: StashDialogProps) {
  const confirm = useConfirm();
  const [list, setList] = useState<StashEntry[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState('');
  const [untracked, setUntracked] = useState(true);
  const [preview, setPreview] = useState<{ index: number; files: FileDiff[] | null } | null>(null);
  // answers for an earlier opening or another repository are dropped
  const epoch = useRef(0);

  const reload = async () => {
    const mine = epoch.current;
    const items = await api.stashList(path);
    if (mine === epoch.current) setList(items);
  };

  useEffect(() => {
    epoch.current += 1;
    if (!open) return;
    setList(null);
    setError(null);
    setPreview(null);
    reload().catch((e) => setError(errorMessage(e)));
  }, [open, path]); // eslint-disable-line react-hooks/exhaustive-deps

  const run = async (work: () => Promise<unknown>, refresh: boolean) => {
    setBusy(true);
    setError(null);
    try {
      await work();
      await reload();
      setPreview(null);
      if (refresh) onChanged();
      return true;
    } catch (e) {
      setError(errorMessage(e));
      return false;
    } finally {
      setBusy(false);
    }
  };

  const canStash = hasChanges && !busy;
  const stash = async () => {
    if (!canStash) return;
    if (await run(() => api.stashPush(path, message.trim(), untracked), true)) setMessage('');
  };
  const drop = async (e: StashEntry, index: number) => {
    const yes = await confirm({ title: translate('stash.dropTitle'), message: translate('stash.dropConfirm', { id: e.id }), warning: translate('stash.dropWarning'), confirmLabel: translate('stash.drop') });
    if (yes) await run(() => api.stashDrop(path, index), false);
  };
  const togglePreview = async (index: number) => {
    if (preview?.index === index) {
      setPreview(null);
      return;
    }
    setPreview({ index, files: null });
    try {
      const files = await api.stashShow(path, index);
      setPreview((p) => (p?.index === index ? { index, files } : p));
    } catch (e) {
      setPreview(null);
      setError(errorMessage(e));
    }
  };

  return (
    <DialogFrame open={open} onClose={onClose} busy={busy} scroll maxWidth="md" testId="stash-dialog" title={translate('stash.title')} onSubmit={() => void stash()} submitDisabled={!canStash}>
      <ErrorBanner error={error} onClose={() => setError(null)} sx={{ mb: 1.5 }} />
      <Box sx={{ display: 'flex', flexDirection: 'column', gap: 1, p: 1.5, mb: 2, border: 1, borderColor: 'divider', borderRadius: 1 }}>
        <TextField size="small" label={translate('stash.message')} placeholder={translate('stash.messagePlaceholder')} value={message} onChange={(e) => setMessage(e.target.value)} disabled={busy} slotProps={{ htmlInput: { 'data-testid': 'stash-message' } }} />
        <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
          <FormControlLabel control={<Checkbox size="small" checked={untracked} onChange={(e) => setUntracked(e.target.checked)} />} label={<Typography variant="body2">{translate('stash.includeUntracked')}</Typography>} />
          <Box sx={{ flex: 1 }} />
          {!hasChanges && <Typography variant="caption" color="text.secondary">{translate('stash.noChanges')}</Typography>}
          <Button variant="contained" disabled={!canStash} onClick={() => void stash()} data-testid="stash-create">{translate('stash.create')}</Button>
        </Box>
      </Box>
      {list === null ? (
        !error && <Box sx={{ display: 'flex', justifyContent: 'center', py: 3 }}><CircularProgress size={22} /></Box>
      ) : list.length === 0 ? (
        <Typography color="text.secondary" sx={{ textAlign: 'center', py: 2 }}>{translate('stash.empty')}</Typography>
      ) : (
        list.map((e, index) => (
          <Box key={e.id} data-testid="stash-row" sx={{ borderBottom: 1, borderColor: 'divider', py: 1 }}>
            <Box sx={{ display: 'flex', alignItems: 'center', gap: 1 }}>
              <Box sx={{ flex: 1, minWidth: 0 }}>
                <Typography variant="body2" noWrap sx={{ fontWeight: 600 }}>{e.summary}</Typography>
                <Typography variant="caption" sx={{ fontFamily: MONO, color: 'text.secondary' }}>{e.id}</Typography>
              </Box>
              <Button size="small" disabled={busy} onClick={() => void togglePreview(index)} data-testid="stash-preview">{translate(preview?.index === index ? 'stash.hidePreview' : 'stash.preview')}</Button>
              <Button size="small" disabled={busy} onClick={() => void run(() => api.stashApply(path, index), true)} data-testid="stash-apply">{translate('stash.apply')}</Button>
              <Button size="small" disabled={busy} onClick={() => void run(() => api.stashPop(path, index), true)} data-testid="stash-pop">{translate('stash.pop')}</Button>
              <Button size="small" color="error" disabled={busy} onClick={() => void drop(e, index)} data-testid="stash-drop">{translate('stash.drop')}</Button>
            </Box>
            {preview?.index === index && (
              <Box sx={{ mt: 1 }}>
                {preview.files === null ? (
                  <Typography variant="caption" color="text.secondary">{translate('pr.loadingDiff')}</Typography>
                ) : preview.files.length === 0 ? (
                  <Typography variant="caption" color="text.secondary">{translate('stash.emptyDiff')}</Typography>
                ) : (
                  <Box data-testid="stash-diff" sx={{ display: 'flex', flexDirection: 'column', gap: 1 }}>
                    <DiffStatCard files={preview.files} />
                    <Box sx={{ maxHeight: 360, overflow: 'auto' }}>
                      <MultiFileDiff files={preview.files} />
                    </Box>
                  </Box>
                )}
              </Box>
            )}
          </Box>
        ))
      )}
    </DialogFrame>
  );
}

export default StashDialog;
