// Cherry-picking one commit onto the current branch, with the origin line and no-commit choices.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Checkbox from '@mui/material/Checkbox';
import FormControlLabel from '@mui/material/FormControlLabel';
import Typography from '@mui/material/Typography';
import { useEffect, useState } from 'react';
import { translate } from '../../i18n/i18n';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { DialogFrame } from '../../ui/DialogFrame';

export interface CherryPickDialogProps {
  open: boolean;
  oid: string | null;
  summary: string;
  author: string;
  branch: string;
  onClose: () => void;
  onConfirm: (recordOrigin: boolean, noCommit: boolean) => void;
}

function Option({ checked, onChange, label, help, testId }: { checked: boolean; onChange: (v: boolean) => void; label: string; help: string; testId: string }) {
  return (
    <FormControlLabel
      sx={{ alignItems: 'flex-start', m: 0 }}
      control={<Checkbox checked={checked} onChange={(e) => onChange(e.target.checked)} sx={{ pt: 0.25 }} inputProps={{ 'data-testid': testId } as object} />}
      label={
        <Box>
          <Typography variant="body2" sx={{ fontWeight: 600 }}>{label}</Typography>
          <Typography variant="caption" color="text.secondary">{help}</Typography>
        </Box>
      }
    />
  );
}

export function CherryPickDialog({ open, oid, summary, author, branch, onClose, onConfirm }: CherryPickDialogProps) {
  const [recordOrigin, setRecordOrigin] = useState(true);
  const [noCommit, setNoCommit] = useState(false);
  useEffect(() => {
    if (open) {
      setRecordOrigin(true);
      setNoCommit(false);
    }
  }, [open]);
  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      testId="cherry-dialog"
      title={translate('cherry.dialogTitle')}
      onSubmit={() => onConfirm(recordOrigin, noCommit)}
      submitDisabled={!oid}
      actions={
        <>
          <Button onClick={onClose}>{translate('common.cancel')}</Button>
          <Button variant="contained" disabled={!oid} onClick={() => onConfirm(recordOrigin, noCommit)} data-testid="cherry-apply">{translate('cherry.apply')}</Button>
        </>
      }
    >
      <Typography variant="body2" sx={{ mb: 1 }}>{translate('cherry.onto', { branch })}</Typography>
      <Box sx={{ border: 1, borderColor: 'divider', borderRadius: 1, p: 1.25, mb: 2, display: 'flex', gap: 1.5, alignItems: 'baseline' }}>
        <Box component="code" sx={{ fontFamily: MONO, fontSize: '0.8rem', color: 'primary.main' }}>{(oid ?? '').slice(0, 8)}</Box>
        <Box sx={{ flex: 1, minWidth: 0 }}>
          <Typography variant="body2" sx={{ fontWeight: 600 }} noWrap>{summary}</Typography>
          <Typography variant="caption" color="text.secondary">{author}</Typography>
        </Box>
      </Box>
      <Box sx={{ display: 'flex', flexDirection: 'column', gap: 1 }}>
        <Option checked={recordOrigin} onChange={setRecordOrigin} label={translate('cherry.recordOrigin')} help={translate('cherry.recordOriginHelp')} testId="cherry-origin" />
        <Option checked={noCommit} onChange={setNoCommit} label={translate('cherry.noCommit')} help={translate('cherry.noCommitHelp')} testId="cherry-nocommit" />
      </Box>
    </DialogFrame>
  );
}

export default CherryPickDialog;
