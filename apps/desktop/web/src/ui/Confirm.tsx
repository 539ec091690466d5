// The shared destructive confirmation and multiple-choice dialogs, one pending request of each kind.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Typography from '@mui/material/Typography';
import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from 'react';
import { translate } from '../i18n/i18n';
import { loadSettings } from '../settings/settings';
import { MONO_STACK as MONO } from '../theme/tokens';

export interface ConfirmRequest {
  title: string;
  message: ReactNode;
  warning?: ReactNode;
  confirmLabel?: string;
  cancelLabel?: string;
  /** Asked even when the user turned destructive confirmations off. */
  always?: boolean;
}

export interface Choice {
  id: string;
  label: string;
  primary?: boolean;
}

export interface ChoiceRequest {
  title: string;
  message: ReactNode;
  facts?: { label: string; value: string }[];
  warning?: ReactNode;
  choices: Choice[];
}

/** Button order after Cancel: every plain choice, then the primary ones, each in its given order. */
export function orderChoices(choices: readonly Choice[]): Choice[] {
  return [...choices.filter((c) => !c.primary), ...choices.filter((c) => c.primary)];
}

interface Ctx {
  confirm: (r: ConfirmRequest) => Promise<boolean>;
  choose: (r: ChoiceRequest) => Promise<string | null>;
}

const ConfirmCtx = createContext<Ctx | null>(null);

export function useConfirm(): Ctx['confirm'] {
  const ctx = useContext(ConfirmCtx);
  if (!ctx) throw new Error('useConfirm outside ConfirmProvider');
  return ctx.confirm;
}

export function useChoose(): Ctx['choose'] {
  const ctx = useContext(ConfirmCtx);
  if (!ctx) throw new Error('useChoose outside ConfirmProvider');
  return ctx.choose;
}

export interface ConfirmDialogProps extends ConfirmRequest {
  open: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmDialog({ open, title, message, warning, confirmLabel, cancelLabel, onConfirm, onCancel }: ConfirmDialogProps) {
  return (
    <Dialog open={open} onClose={onCancel} maxWidth="xs" fullWidth data-testid="confirm-dialog">
      <DialogTitle sx={{ fontWeight: 700 }}>{title}</DialogTitle>
      <DialogContent>
        <Typography>{message}</Typography>
        {warning && <Typography color="error" sx={{ fontWeight: 700, mt: 1.5 }}>{warning}</Typography>}
      </DialogContent>
      <DialogActions sx={{ px: 3, pb: 2 }}>
        <Button autoFocus onClick={onCancel}>{cancelLabel ?? translate('common.cancel')}</Button>
        <Button variant="contained" color="error" onClick={onConfirm}>{confirmLabel ?? translate('common.delete')}</Button>
      </DialogActions>
    </Dialog>
  );
}

function ChoiceDialog({ request, onAnswer }: { request: ChoiceRequest | null; onAnswer: (id: string | null) => void }) {
  return (
    <Dialog open={request !== null} onClose={() => onAnswer(null)} maxWidth="xs" fullWidth data-testid="choice-dialog">
      {request && (
        <>
          <DialogTitle sx={{ fontWeight: 700 }}>{request.title}</DialogTitle>
          <DialogContent sx={{ display: 'flex', flexDirection: 'column', gap: 1.5 }}>
            <Typography>{request.message}</Typography>
            {request.facts && request.facts.length > 0 && (
              <Box
                sx={{
                  display: 'grid', gridTemplateColumns: 'auto 1fr', columnGap: 2, rowGap: 0.5, p: 1.25,
                  bgcolor: 'action.hover', borderRadius: 1,
                }}
              >
                {request.facts.map((f) => (
                  <Box key={f.label} sx={{ display: 'contents' }}>
                    <Typography variant="caption" color="text.secondary" noWrap>{f.label}</Typography>
                    <Typography sx={{ fontFamily: MONO, fontSize: '0.6875rem', overflowWrap: 'anywhere' }}>
                      {f.value}
                    </Typography>
                  </Box>
                ))}
              </Box>
            )}
            {request.warning && <Alert severity="warning" variant="outlined">{request.warning}</Alert>}
          </DialogContent>
          <DialogActions sx={{ px: 3, pb: 2, flexWrap: 'wrap' }}>
            <Button autoFocus onClick={() => onAnswer(null)}>{translate('common.cancel')}</Button>
            {orderChoices(request.choices).map((c) => (
              <Button key={c.id} variant={c.primary ? 'contained' : 'outlined'} sx={{ whiteSpace: 'nowrap' }} onClick={() => onAnswer(c.id)}>
                {c.label}
              </Button>
            ))}
          </DialogActions>
        </>
      )}
    </Dialog>
  );
}

export function ConfirmProvider({ children }: { children: ReactNode }) {
  const [confirmReq, setConfirmReq] = useState<ConfirmRequest | null>(null);
  const [lastConfirm, setLastConfirm] = useState<ConfirmRequest | null>(null);
  const [choiceReq, setChoiceReq] = useState<ChoiceRequest | null>(null);
  const confirmResolve = useRef<((v: boolean) => void) | null>(null);
  const chooseResolve = useRef<((v: string | null) => void) | null>(null);

  const confirm = useCallback((r: ConfirmRequest) => {
    // Read at the moment of asking, so a change in the settings dialog applies at once.
    if (!r.always && !loadSettings().confirmDestructive) return Promise.resolve(true);
    confirmResolve.current?.(false);
    return new Promise<boolean>((resolve) => {
      confirmResolve.current = resolve;
      setConfirmReq(r);
      setLastConfirm(r);
    });
  }, []);

  const choose = useCallback((r: ChoiceRequest) => {
    chooseResolve.current?.(null);
    return new Promise<string | null>((resolve) => {
      chooseResolve.current = resolve;
      setChoiceReq(r);
    });
  }, []);

  const answerConfirm = (v: boolean) => {
    const resolve = confirmResolve.current;
    confirmResolve.current = null;
    setConfirmReq(null);
    resolve?.(v);
  };
  const answerChoice = (v: string | null) => {
    const resolve = chooseResolve.current;
    chooseResolve.current = null;
    setChoiceReq(null);
    resolve?.(v);
  };

  const value = useMemo(() => ({ confirm, choose }), [confirm, choose]);
  const shown = confirmReq ?? lastConfirm;
  return (
    <ConfirmCtx.Provider value={value}>
      {children}
      {shown && (
        <ConfirmDialog
          open={confirmReq !== null}
          {...shown}
          onConfirm={() => answerConfirm(true)}
          onCancel={() => answerConfirm(false)}
        />
      )}
      <ChoiceDialog request={choiceReq} onAnswer={answerChoice} />
    </ConfirmCtx.Provider>
  );
}
