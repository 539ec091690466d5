// The single transient notice that shows results and failures.
import Alert, { type AlertColor } from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import IconButton from '@mui/material/IconButton';
import SvgIcon from '@mui/material/SvgIcon';
import Snackbar from '@mui/material/Snackbar';
import { useCallback, useState } from 'react';
import { translate } from '../i18n/i18n';
import { MONO_STACK as MONO } from '../theme/tokens';
import {
  classifyError,
  copyText,
  errorActionLabelKey,
  errorActionAvailable,
  errorCode,
  errorMessage,
  type ErrorAction,
} from '../api/errors';

export type Severity = 'success' | 'info' | 'warning' | 'error';

export interface Toast {
  severity?: Severity;
  text: string;
  detail?: string;
  raw?: string;
  errAction?: ErrorAction;
  errSecondary?: ErrorAction;
  restore?: unknown;
  undo?: boolean;
}

/** Turns one failure into its toast: a classified failure gets a title, a hint and its actions. */
export function failureToast(error: unknown): Toast {
  const message = errorMessage(error);
  const kind = classifyError(message, errorCode(error));
  if (!kind) return { severity: 'error', text: message };
  const toast: Toast = {
    severity: 'error',
    text: translate(kind.titleKey),
    detail: translate(kind.hintKey),
    raw: message,
  };
  if (errorActionAvailable(kind.action)) toast.errAction = kind.action;
  if (errorActionAvailable(kind.secondary)) toast.errSecondary = kind.secondary;
  return toast;
}

export function useToast() {
  const [toast, setToast] = useState<Toast | null>(null);
  const [rawOpen, setRawOpen] = useState(false);
  const fail = useCallback((error: unknown) => {
    setRawOpen(false);
    setToast(failureToast(error));
  }, []);
  const notify = useCallback(
    (severity: Severity, text: string) => {
      if (severity === 'error') fail(text);
      else setToast({ severity, text });
    },
    [fail],
  );
  return { toast, setToast, rawOpen, setRawOpen, fail, notify };
}

/** Milliseconds before the toast hides by itself, or null to stay until closed. */
export function toastAutoHide(toast: Toast, rawOpen: boolean): number | null {
  if (rawOpen || toast.severity === 'error') return null;
  if (toast.restore !== undefined) return 20000;
  if (toast.undo || toast.errAction) return 10000;
  return 5000;
}

export interface ToastHostProps {
  toast: Toast | null;
  rawOpen: boolean;
  setRawOpen: (open: boolean) => void;
  onClose: () => void;
  onUndo?: () => void;
  onRestore?: (value: unknown) => void;
  onAction?: (action: ErrorAction) => void;
}

export function ToastHost({ toast, rawOpen, setRawOpen, onClose, onUndo, onRestore, onAction }: ToastHostProps) {
  const severity: AlertColor = toast?.severity ?? 'success';
  const hide = toast ? toastAutoHide(toast, rawOpen) : null;

  const close = (_e?: unknown, reason?: string) => {
    if (reason === 'clickaway') return;
    onClose();
  };

  let buttons: React.ReactNode = null;
  // An alert with its own actions draws no close button, so the toast always adds one.
  const closeButton = (
    <IconButton size="small" color="inherit" aria-label={translate('common.close')} title={translate('common.close')} onClick={() => onClose()}>
      <SvgIcon fontSize="small">
        <path d="M19 6.41 17.59 5 12 10.59 6.41 5 5 6.41 10.59 12 5 17.59 6.41 19 12 13.41 17.59 19 19 17.59 13.41 12z" />
      </SvgIcon>
    </IconButton>
  );
  if (toast) {
    if (toast.restore !== undefined) {
      buttons = (
        <Button color="inherit" size="small" onClick={() => { onClose(); onRestore?.(toast.restore); }}>
          {translate('toast.restore')}
        </Button>
      );
    } else if (toast.undo) {
      buttons = (
        <Button color="inherit" size="small" onClick={() => { onClose(); onUndo?.(); }}>
          {translate('toast.undo')}
        </Button>
      );
    } else if (toast.severity === 'error' || toast.errAction || toast.raw) {
      const action = (a: ErrorAction | undefined) =>
        a && (
          <Button key={a} color="inherit" size="small" onClick={() => { onClose(); onAction?.(a); }}>
            {translate(errorActionLabelKey(a))}
          </Button>
        );
      buttons = (
        <>
          {action(toast.errAction)}
          {action(toast.errSecondary)}
          {toast.raw !== undefined && (
            <Button color="inherit" size="small" onClick={() => setRawOpen(!rawOpen)}>
              {translate(rawOpen ? 'err.hideDetails' : 'err.details')}
            </Button>
          )}
          {toast.severity === 'error' && (
            <Button color="inherit" size="small" onClick={() => void copyText(toast.raw ?? toast.text)}>
              {translate('err.copy')}
            </Button>
          )}
        </>
      );
    }
  }

  return (
    <Snackbar
      open={toast !== null}
      key={toast ? `${toast.severity}:${toast.text}:${toast.raw ?? ''}` : 'none'}
      anchorOrigin={{ vertical: 'bottom', horizontal: 'center' }}
      autoHideDuration={hide}
      onClose={close}
    >
      {toast ? (
        <Alert
          variant="filled"
          severity={severity}
          action={
            <>
              {buttons}
              {closeButton}
            </>
          }
          data-testid="toast"
          data-severity={severity}
          sx={{ maxWidth: 640, alignItems: 'flex-start' }}
        >
          <Box data-testid="toast-text">{toast.text}</Box>
          {toast.detail && <Box sx={{ opacity: 0.85 }}>{toast.detail}</Box>}
          {rawOpen && toast.raw !== undefined && (
            <Box
              component="pre"
              data-testid="toast-raw"
              sx={{ fontFamily: MONO, fontSize: '0.75rem', whiteSpace: 'pre-wrap', m: 0, mt: 0.5 }}
            >
              {toast.raw}
            </Box>
          )}
        </Alert>
      ) : undefined}
    </Snackbar>
  );
}
