// Rewording the last commit's message.
import Button from '@mui/material/Button';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useEffect, useState } from 'react';
import { translate } from '../../i18n/i18n';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { DialogFrame } from '../../ui/DialogFrame';

export interface RewordDialogProps {
  open: boolean;
  initialMessage: string;
  busy: boolean;
  onReword: (message: string) => void;
  onClose: () => void;
}

export function RewordDialog({ open, initialMessage, busy, onReword, onClose }: RewordDialogProps) {
  const [text, setText] = useState(initialMessage);
  useEffect(() => {
    if (open) setText(initialMessage);
  }, [open, initialMessage]);
  const can = text.trim() !== '' && text.trim() !== initialMessage.trim() && !busy;
  const save = () => {
    if (can) onReword(text.trim());
  };
  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      busy={busy}
      testId="reword-dialog"
      title={translate('reword.title')}
      actions={
        <>
          <Button onClick={onClose} disabled={busy}>{translate('common.cancel')}</Button>
          <Button variant="contained" disabled={!can} onClick={save} data-testid="reword-save">{translate('reword.save')}</Button>
        </>
      }
    >
      <Typography variant="body2" color="text.secondary" sx={{ mb: 1.5 }}>{translate('reword.hint')}</Typography>
      <TextField
        autoFocus
        multiline
        minRows={3}
        maxRows={14}
        fullWidth
        disabled={busy}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && (e.metaKey || e.ctrlKey)) {
            e.preventDefault();
            save();
          }
        }}
        slotProps={{ htmlInput: { 'data-testid': 'reword-text', style: { fontFamily: MONO, fontSize: '0.85rem' } } }}
      />
    </DialogFrame>
  );
}

export default RewordDialog;
