// A new tag at a chosen commit: lightweight without a message, annotated with one.
import Button from '@mui/material/Button';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import { useEffect, useState } from 'react';
import { translate } from '../../i18n/i18n';
import { DialogFrame } from '../../ui/DialogFrame';
import { TagIcon } from '../../ui/icons';

export function NewTagDialog({ open, target, onClose, onCreate }: {
  open: boolean; target: string | null; onClose: () => void; onCreate: (name: string, message: string) => void;
}) {
  const [name, setName] = useState('');
  const [message, setMessage] = useState('');
  useEffect(() => {
    if (!open) return;
    setName('');
    setMessage('');
  }, [open]);
  const ok = name.trim() !== '';
  const submit = () => { if (ok) onCreate(name.trim(), message.trim()); };
  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      maxWidth="xs"
      icon={<TagIcon />}
      title={translate('tag.new')}
      onSubmit={submit}
      submitDisabled={!ok}
      testId="new-tag"
      actions={
        <>
          <Button onClick={onClose}>{translate('common.cancel')}</Button>
          <Button variant="contained" disabled={!ok} onClick={submit}>{translate('tag.create')}</Button>
        </>
      }
    >
      <Stack spacing={2} sx={{ pt: 1 }}>
        {target && <TextField size="small" disabled label={translate('tag.at')} value={target.slice(0, 10)} />}
        <TextField size="small" autoFocus label={translate('tag.name')} placeholder="v1.0.0" value={name} onChange={(e) => setName(e.target.value)} />
        <TextField size="small" multiline minRows={2} label={translate('tag.message')} placeholder={translate('tag.messageHint')} value={message} onChange={(e) => setMessage(e.target.value)} />
      </Stack>
    </DialogFrame>
  );
}
