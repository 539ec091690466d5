// The inline error alert of dialogs and views.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import type { SxProps, Theme } from '@mui/material/styles';
import { useEffect, useRef, useState } from 'react';
import { translate } from '../i18n/i18n';
import { classifyError, copyText, dispatchErrorAction, errorActionAvailable, errorActionLabelKey, type ErrorAction } from '../api/errors';
import { MONO_STACK as MONO } from '../theme/tokens';

export interface ErrorBannerProps {
  error: string | null | undefined;
  onClose: () => void;
  /** Offered each action first; answering false (or nothing) passes it on to the application root. */
  onAction?: (action: ErrorAction) => boolean | void;
  sx?: SxProps<Theme>;
}

const mono = { fontFamily: MONO, fontSize: '0.75rem' };

export function ErrorBanner({ error, onClose, onAction, sx }: ErrorBannerProps) {
  const [open, setOpen] = useState(false);
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  useEffect(() => {
    setOpen(false);
    setCopied(false);
  }, [error]);
  if (!error) return null;

  const kind = classifyError(error);
  const run = (action: ErrorAction) => {
    if (onAction && onAction(action) === true) return;
    dispatchErrorAction(action);
  };
  const copy = async () => {
    if (await copyText(error)) {
      setCopied(true);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), 1500);
    }
  };

  return (
    <Alert severity="error" onClose={onClose} data-testid="error-banner" sx={sx}>
      {kind ? (
        <>
          <Box component="strong" sx={{ display: 'block', fontWeight: 700 }}>
            {translate(kind.titleKey)}
          </Box>
          <Box>{translate(kind.hintKey)}</Box>
        </>
      ) : (
        <Box sx={{ whiteSpace: 'pre-wrap', overflowWrap: 'anywhere' }}>{error}</Box>
      )}
      <Box sx={{ display: 'flex', flexWrap: 'wrap', gap: 0.75, mt: 0.75 }}>
        {errorActionAvailable(kind?.action) && (
          <Button size="small" variant="outlined" color="inherit" onClick={() => run(kind!.action!)}>
            {translate(errorActionLabelKey(kind!.action!))}
          </Button>
        )}
        {errorActionAvailable(kind?.secondary) && (
          <Button size="small" color="inherit" onClick={() => run(kind!.secondary!)}>
            {translate(errorActionLabelKey(kind!.secondary!))}
          </Button>
        )}
        {kind && (
          <Button size="small" color="inherit" onClick={() => setOpen(!open)}>
            {translate(open ? 'err.hideDetails' : 'err.details')}
          </Button>
        )}
        <Button size="small" color="inherit" onClick={() => void copy()}>
          {translate(copied ? 'err.copied' : 'err.copy')}
        </Button>
      </Box>
      {kind && open && (
        <Box component="pre" data-testid="error-banner-raw" sx={{ ...mono, whiteSpace: 'pre-wrap', m: 0, mt: 0.75 }}>
          {error}
        </Box>
      )}
    </Alert>
  );
}
