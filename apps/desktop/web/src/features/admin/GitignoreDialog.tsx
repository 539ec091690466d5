// The repository's .gitignore, edited as text and written exactly as typed.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import LinearProgress from '@mui/material/LinearProgress';
import TextField from '@mui/material/TextField';
import { useEffect, useState } from 'react';
import { errorMessage } from '../../api/errors';
import * as api from '../../api/operations';
import { translate } from '../../i18n/i18n';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { DialogFrame } from '../../ui/DialogFrame';
import { ErrorBanner } from '../../ui/ErrorBanner';
import type { ToastFn } from './useAdminList';

export interface GitignoreDialogProps {
  open: boolean;
  path: string;
  onClose: () => void;
  onToast: ToastFn;
}

export default function GitignoreDialog({ open, path, onClose, onToast }: GitignoreDialogProps) {
  const [text, setText] = useState<string | null>(null);
  const [baseline, setBaseline] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (!open) return;
    let live = true;
    setText(null);
    setBaseline(null);
    setError(null);
    api.gitignoreRead(path).then(
      (t) => { if (live) { setText(t ?? ''); setBaseline(t ?? ''); } },
      (e) => { if (live) setError(errorMessage(e)); },
    );
    return () => { live = false; };
  }, [open, path]);
  const dirty = text !== null && text !== baseline;
  const save = async () => {
    if (!dirty || busy || text === null) return;
    setBusy(true);
    setError(null);
    try {
      await api.gitignoreWrite(path, text);
      setBaseline(text);
      onToast('success', translate('gitignore.saved'));
      onClose();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      busy={busy}
      title={translate('gitignore.title')}
      subtitle={translate('gitignore.subtitle')}
      testId="gitignore"
      actions={
        <>
          <Button onClick={onClose} disabled={busy}>{translate('common.cancel')}</Button>
          <Button variant="contained" disabled={!dirty || busy} onClick={() => void save()} data-testid="gitignore-save">{translate('gitignore.save')}</Button>
        </>
      }
    >
      <ErrorBanner error={error} onClose={() => setError(null)} sx={{ mb: 1.5 }} />
      {text === null ? (
        <LinearProgress sx={{ my: 2 }} />
      ) : (
        <Box>
          <TextField
            multiline
            fullWidth
            minRows={10}
            maxRows={20}
            value={text}
            placeholder={translate('gitignore.placeholder')}
            onChange={(e) => setText(e.target.value)}
            slotProps={{ htmlInput: { spellCheck: false, 'data-testid': 'gitignore-text', style: { fontFamily: MONO, fontSize: 13 } } }}
          />
        </Box>
      )}
    </DialogFrame>
  );
}
