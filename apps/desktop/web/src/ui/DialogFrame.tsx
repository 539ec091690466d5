// The frame of every dialog: header with icon, title and close button, body, actions, and Enter to submit.
import Box from '@mui/material/Box';
import Dialog, { type DialogProps } from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import Divider from '@mui/material/Divider';
import IconButton from '@mui/material/IconButton';
import Typography from '@mui/material/Typography';
import type { SxProps, Theme } from '@mui/material/styles';
import type { KeyboardEvent, ReactNode } from 'react';
import { translate } from '../i18n/i18n';
import { CloseIcon } from './icons';
import { enterSubmits } from './submit';

export interface DialogFrameProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  subtitle?: ReactNode;
  icon?: ReactNode;
  headerActions?: ReactNode;
  actions?: ReactNode;
  onSubmit?: () => void;
  submitDisabled?: boolean;
  busy?: boolean;
  maxWidth?: DialogProps['maxWidth'];
  scroll?: boolean;
  bare?: boolean;
  height?: number | string;
  contentSx?: SxProps<Theme>;
  children?: ReactNode;
  testId?: string;
}

export function DialogFrame({
  open, onClose, title, subtitle, icon, headerActions, actions, onSubmit, submitDisabled = false, busy = false,
  maxWidth = 'sm', scroll = false, bare = false, height, contentSx, children, testId,
}: DialogFrameProps) {
  const onKeyDown = (e: KeyboardEvent) => {
    if (enterSubmits(e.nativeEvent, { hasSubmit: !!onSubmit, disabled: submitDisabled, busy })) {
      e.preventDefault();
      onSubmit!();
    }
  };
  return (
    <Dialog
      open={open}
      onClose={() => { if (!busy) onClose(); }}
      fullWidth
      maxWidth={maxWidth}
      onKeyDown={onKeyDown}
      data-testid={testId}
      slotProps={{ paper: { sx: height !== undefined ? { height } : undefined } }}
    >
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1.25, px: 3, pt: 2.25, pb: scroll || bare ? 1.75 : 1 }}>
        {icon && <Box sx={{ color: 'primary.main', display: 'flex', fontSize: 22 }}>{icon}</Box>}
        <Box sx={{ flex: 1, minWidth: 0 }}>
          <Typography component="h2" variant="h6" noWrap sx={{ fontWeight: 700 }}>
            {title}
          </Typography>
          {subtitle && <Typography variant="caption" color="text.secondary" component="div">{subtitle}</Typography>}
        </Box>
        {headerActions}
        <IconButton size="small" aria-label={translate('common.close')} onClick={onClose} disabled={busy}>
          <CloseIcon fontSize="small" />
        </IconButton>
      </Box>
      {(scroll || bare) && <Divider />}
      {bare ? (
        <Box sx={{ display: 'flex', flexDirection: 'column', flex: 1, minHeight: 0, ...(contentSx as object) }}>{children}</Box>
      ) : (
        <DialogContent dividers={scroll} sx={contentSx}>{children}</DialogContent>
      )}
      {actions && <DialogActions sx={{ px: 3, pb: 2, pt: 1 }}>{actions}</DialogActions>}
    </Dialog>
  );
}
