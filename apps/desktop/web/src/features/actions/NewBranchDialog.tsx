// A new branch from a chosen start point, with a nudge toward the trunk.
import Alert from '@mui/material/Alert';
import Button from '@mui/material/Button';
import Checkbox from '@mui/material/Checkbox';
import FormControlLabel from '@mui/material/FormControlLabel';
import MenuItem from '@mui/material/MenuItem';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import { useEffect, useState, type KeyboardEvent } from 'react';
import { translate } from '../../i18n/i18n';
import { DialogFrame } from '../../ui/DialogFrame';
import { BranchIcon } from '../../ui/icons';
import { cleanBranchName, isTrunkLike } from './rules';
import { MONO_STACK as MONO } from '../../theme/tokens';


export interface NewBranchDialogProps {
  open: boolean;
  onClose: () => void;
  onCreate: (name: string, checkout: boolean, source: string) => void;
  sources: string[];
  defaultSource: string;
  trunk: string | null;
  remotes: string[];
}

export function NewBranchDialog({ open, onClose, onCreate, sources, defaultSource, trunk, remotes }: NewBranchDialogProps) {
  const [name, setName] = useState('');
  const [source, setSource] = useState(defaultSource);
  const [checkout, setCheckout] = useState(true);
  useEffect(() => {
    if (open) setSource(defaultSource);
  }, [open, defaultSource]);
  const shown = sources.includes(source) ? source : defaultSource;
  const ok = name.trim() !== '';
  const submit = () => { if (ok) onCreate(name.trim(), checkout, shown); };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Tab' && !e.shiftKey && name === '') {
      e.preventDefault();
      setName('feature/');
    }
  };
  const offTrunk = trunk !== null && !isTrunkLike(shown, remotes);
  const options = sources.includes(defaultSource) ? sources : [defaultSource, ...sources];
  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      maxWidth="xs"
      icon={<BranchIcon />}
      title={translate('branch.new')}
      onSubmit={submit}
      submitDisabled={!ok}
      testId="new-branch"
      actions={
        <>
          <Button onClick={onClose}>{translate('common.cancel')}</Button>
          <Button variant="contained" disabled={!ok} onClick={submit}>{translate('branch.create')}</Button>
        </>
      }
    >
      <Stack spacing={2} sx={{ pt: 1 }}>
        <TextField
          size="small"
          autoFocus
          label={translate('branch.name')}
          placeholder="feature/…"
          value={name}
          onChange={(e) => setName(cleanBranchName(e.target.value))}
          onKeyDown={onKeyDown}
          slotProps={{ htmlInput: { spellCheck: false, style: { fontFamily: MONO }, 'data-testid': 'branch-name' } }}
        />
        <TextField
          select
          size="small"
          label={translate('branch.source')}
          value={shown}
          onChange={(e) => setSource(e.target.value)}
          slotProps={{ select: { MenuProps: { slotProps: { paper: { sx: { maxHeight: 360 } } } } } }}
          sx={{ '& .MuiSelect-select': { fontFamily: MONO } }}
        >
          {options.map((s) => (
            <MenuItem key={s} value={s} sx={{ fontFamily: MONO, fontSize: '0.8rem' }}>{s}</MenuItem>
          ))}
        </TextField>
        {offTrunk && trunk && (
          <Alert
            severity="warning"
            action={<Button color="inherit" size="small" sx={{ whiteSpace: 'nowrap' }} onClick={() => setSource(trunk)}>{translate('branch.offTrunk.use', { trunk })}</Button>}
          >
            <strong>{translate('branch.offTrunk.title', { trunk })}</strong>
            <div>{translate('branch.offTrunk.body', { trunk })}</div>
          </Alert>
        )}
        <FormControlLabel control={<Checkbox checked={checkout} onChange={(e) => setCheckout(e.target.checked)} />} label={translate('branch.checkoutToo')} />
      </Stack>
    </DialogFrame>
  );
}
