// Clone by address into a chosen folder, with progress and cancel.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import LinearProgress from '@mui/material/LinearProgress';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import * as api from '../../api/operations';
import { translate } from '../../i18n/i18n';
import { DialogFrame } from '../../ui/DialogFrame';
import { CloneIcon, FolderIcon } from '../../ui/icons';
import { MONO_STACK as MONO } from '../../theme/tokens';

export interface CloneDialogProps {
  open: boolean;
  progress: { phase: string; percent: number | null } | null;
  onClose: () => void;
  onClone: (url: string, dest: string) => void;
  onCancel: () => void;
}

/** The folder a clone of the address gets by default: its last path part without ".git". */
export function folderFor(url: string): string {
  const t = url.trim().replace(/[/\\]+$/, '');
  const cut = Math.max(t.lastIndexOf('/'), t.lastIndexOf(':'), t.lastIndexOf('\\'));
  return t.slice(cut + 1).replace(/\.git$/, '');
}

export default function CloneDialog({ open, progress, onClose, onClone, onCancel }: CloneDialogProps) {
  const [url, setUrl] = useState('');
  const [parent, setParent] = useState('');
  const [folder, setFolder] = useState('');
  const running = progress !== null;
  const name = folder.trim() || folderFor(url);
  const dest = parent.trim() && name ? `${parent.trim().replace(/[/\\]+$/, '')}/${name}` : '';
  const ok = url.trim() !== '' && dest !== '' && !running;
  const submit = () => { if (ok) onClone(url.trim(), dest); };
  const browse = async () => {
    const picked = await api.pickFolder({ title: translate('clone.destParent') }).catch(() => null);
    if (picked) setParent(picked);
  };
  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      busy={running}
      icon={<CloneIcon />}
      title={translate('clone.title')}
      subtitle={translate('clone.pasteUrlHint')}
      onSubmit={submit}
      submitDisabled={!ok}
      testId="clone"
      actions={
        running ? (
          <Button color="error" onClick={onCancel}>{translate('clone.cancel')}</Button>
        ) : (
          <>
            <Button onClick={onClose}>{translate('common.cancel')}</Button>
            <Button variant="contained" disabled={!ok} onClick={submit}>{translate('clone.action')}</Button>
          </>
        )
      }
    >
      <Stack spacing={2} sx={{ pt: 1 }}>
        <TextField size="small" autoFocus label={translate('clone.url')} value={url} disabled={running} onChange={(e) => setUrl(e.target.value)} slotProps={{ htmlInput: { spellCheck: false, 'data-testid': 'clone-url' } }} />
        <Box sx={{ display: 'flex', gap: 1 }}>
          <TextField size="small" fullWidth label={translate('clone.destParent')} value={parent} disabled={running} onChange={(e) => setParent(e.target.value)} slotProps={{ htmlInput: { spellCheck: false, 'data-testid': 'clone-parent' } }} />
          <Button variant="outlined" onClick={() => void browse()} disabled={running} aria-label={translate('clone.destParent')} sx={{ minWidth: 44 }}>
            <FolderIcon />
          </Button>
        </Box>
        <TextField size="small" label={translate('clone.folderName')} placeholder={folderFor(url)} value={folder} disabled={running} onChange={(e) => setFolder(e.target.value)} />
        {dest && (
          <Typography variant="caption" color="text.secondary" sx={{ fontFamily: MONO }}>
            {translate('clone.installTo')} {dest}
          </Typography>
        )}
        {progress && (
          <Box>
            <Typography variant="caption" color="text.secondary">{progress.phase}</Typography>
            <LinearProgress variant={progress.percent === null ? 'indeterminate' : 'determinate'} value={progress.percent ?? 0} sx={{ mt: 0.5 }} />
          </Box>
        )}
      </Stack>
    </DialogFrame>
  );
}
