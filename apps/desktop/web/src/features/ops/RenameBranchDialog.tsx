// Renaming a local branch, checked as it is typed.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import TextField from '@mui/material/TextField';
import { useEffect, useState } from 'react';
import { translate } from '../../i18n/i18n';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { DialogFrame } from '../../ui/DialogFrame';
import { validateBranchName } from './rules';

export interface RenameBranchDialogProps {
  open: boolean;
  oldName: string;
  existingNames: string[];
  onClose: () => void;
  onRename: (newName: string) => void;
}

export function RenameBranchDialog({ open, oldName, existingNames, onClose, onRename }: RenameBranchDialogProps) {
  const [text, setText] = useState(oldName);
  useEffect(() => {
    if (open) setText(oldName);
  }, [open, oldName]);
  const name = text.trim();
  const error = validateBranchName(text, oldName, existingNames.filter((n) => n !== oldName));
  const untouched = name === '' || name === oldName;
  const ok = error === null;
  const submit = () => {
    if (ok) onRename(name);
  };
  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      maxWidth="xs"
      testId="rename-dialog"
      title={translate('rename.title')}
      onSubmit={submit}
      submitDisabled={!ok}
      actions={
        <>
          <Button onClick={onClose}>{translate('common.cancel')}</Button>
          <Button variant="contained" disabled={!ok} onClick={submit} data-testid="rename-action">{translate('rename.action')}</Button>
        </>
      }
    >
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, mb: 2, flexWrap: 'wrap' }}>
        <Chip size="small" label={oldName} sx={{ fontFamily: MONO }} />
        <span>→</span>
        <Chip size="small" label={name || '…'} color={ok ? 'primary' : 'default'} variant={ok ? 'filled' : 'outlined'} sx={{ fontFamily: MONO }} />
      </Box>
      <TextField
        autoFocus
        fullWidth
        size="small"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onFocus={(e) => e.target.select()}
        error={!untouched && !ok}
        helperText={untouched ? translate('rename.hint') : error ? translate(error) : translate('rename.ok')}
        slotProps={{ htmlInput: { 'data-testid': 'rename-input', style: { fontFamily: MONO } } }}
      />
    </DialogFrame>
  );
}

export default RenameBranchDialog;
