// The first-run welcome: what the program does, the global git identity, and where to begin.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import MobileStepper from '@mui/material/MobileStepper';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { useTheme } from '@mui/material/styles';
import { useEffect, useRef, useState } from 'react';
import { errorMessage } from '../../api/errors';
import * as api from '../../api/operations';
import { translate } from '../../i18n/i18n';
import { ErrorBanner } from '../../ui/ErrorBanner';
import { CloneIcon, FolderIcon } from '../../ui/icons';
import { identityToWrite, type Identity } from './rules';

export interface OnboardingDialogProps {
  open: boolean;
  onDone: () => void;
  onOpenRepo: () => void;
  onClone: () => void;
}

const STEPS = 3;

// The product mark (ring, trunk, branch), drawn still, with a soft glow.
function Mark({ size }: { size: number }) {
  const theme = useTheme();
  const p = theme.palette.primary.main;
  const q = theme.palette.secondary.main;
  return (
    <Box sx={{ width: size, height: size, filter: `drop-shadow(0 0 8px ${p}66)` }} aria-hidden>
      <svg viewBox="0 0 48 48" width={size} height={size} fill="none" strokeWidth={3.2} strokeLinecap="round">
        <circle cx="24" cy="24" r="20.5" stroke={p} strokeWidth={2.6} />
        <path d="M18 13v22" stroke={p} />
        <path d="M18 29c0-6 4-8.5 10.5-10" stroke={q} />
        <circle cx="18" cy="13" r="3.4" fill={p} />
        <circle cx="18" cy="35" r="3.4" fill={p} />
        <circle cx="31" cy="18" r="3.4" fill={q} />
      </svg>
    </Box>
  );
}

function Highlight({ n }: { n: 1 | 2 | 3 }) {
  const theme = useTheme();
  return (
    <Box sx={{ display: 'flex', gap: 1.5, alignItems: 'flex-start' }}>
      <Box sx={{ width: 10, height: 10, mt: 0.75, borderRadius: '50%', flexShrink: 0, background: `linear-gradient(135deg, ${theme.palette.primary.main}, ${theme.palette.secondary.main})` }} />
      <Box>
        <Typography variant="body2" sx={{ fontWeight: 700 }}>{translate(`onboarding.h${n}.title`)}</Typography>
        <Typography variant="caption" color="text.secondary" component="div">{translate(`onboarding.h${n}.body`)}</Typography>
      </Box>
    </Box>
  );
}

export default function OnboardingDialog({ open, onDone, onOpenRepo, onClone }: OnboardingDialogProps) {
  const theme = useTheme();
  const [step, setStep] = useState(0);
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');
  const [error, setError] = useState<string | null>(null);
  const written = useRef<Identity | null>(null);
  const edited = useRef(false);

  useEffect(() => {
    if (!open) return;
    setStep(0);
    edited.current = false;
    let live = true;
    api.identityGet().then(
      (id) => {
        // What the user typed meanwhile wins over the stored pair.
        if (!live || edited.current) return;
        setName(id.name);
        setEmail(id.email);
      },
      () => undefined,
    );
    return () => { live = false; };
  }, [open]);

  const save = async (): Promise<boolean> => {
    const pair = identityToWrite(name, email, written.current);
    if (!pair) return true;
    try {
      await api.identitySet(pair.name, pair.email);
      written.current = pair;
      setError(null);
      return true;
    } catch (e) {
      setError(errorMessage(e));
      return false;
    }
  };
  const finish = async (then?: () => void) => {
    await save();
    onDone();
    then?.();
  };
  const next = async () => {
    if (step === 1 && !(await save())) return;
    if (step < STEPS - 1) setStep(step + 1);
    else void finish();
  };
  const back = () => {
    if (step === 0) void finish();
    else setStep(step - 1);
  };
  const type = (set: (v: string) => void) => (e: { target: { value: string } }) => {
    edited.current = true;
    set(e.target.value);
  };
  const gradient = `linear-gradient(90deg, ${theme.palette.primary.main}, ${theme.palette.secondary.main})`;

  return (
    <Dialog open={open} onClose={() => void finish()} fullWidth maxWidth="xs" data-testid="onboarding" aria-label={translate('onboarding.welcome')}>
      <Box sx={{ p: 3.5, minHeight: 340, display: 'flex', flexDirection: 'column' }}>
        <Box sx={{ flex: 1 }} data-testid={`onboarding-step-${step}`}>
          {step === 0 && (
            <Stack spacing={2}>
              <Mark size={34} />
              <Box>
                <Typography variant="h5" component="h2" sx={{ fontWeight: 800, background: gradient, WebkitBackgroundClip: 'text', backgroundClip: 'text', color: 'transparent', display: 'inline-block' }}>
                  {translate('onboarding.welcome')}
                </Typography>
                <Typography variant="body2" color="text.secondary">{translate('onboarding.tagline')}</Typography>
              </Box>
              <Stack spacing={1.5} sx={{ pt: 0.5 }}>
                <Highlight n={1} />
                <Highlight n={2} />
                <Highlight n={3} />
              </Stack>
            </Stack>
          )}
          {step === 1 && (
            <Stack spacing={2} component="form" onSubmit={(e) => { e.preventDefault(); void next(); }}>
              <Box>
                <Typography variant="h6" component="h2" sx={{ fontWeight: 700 }}>{translate('onboarding.identityTitle')}</Typography>
                <Typography variant="body2" color="text.secondary">{translate('onboarding.identityBody')}</Typography>
              </Box>
              <TextField size="small" autoFocus label={translate('onboarding.name')} value={name} onChange={type(setName)} slotProps={{ htmlInput: { 'data-testid': 'onboarding-name', spellCheck: false } }} />
              <TextField size="small" type="email" label={translate('onboarding.email')} value={email} onChange={type(setEmail)} slotProps={{ htmlInput: { 'data-testid': 'onboarding-email', spellCheck: false } }} />
              <ErrorBanner error={error} onClose={() => setError(null)} />
              <button type="submit" hidden />
            </Stack>
          )}
          {step === 2 && (
            <Stack spacing={2}>
              <Box>
                <Typography variant="h6" component="h2" sx={{ fontWeight: 700 }}>{translate('onboarding.startTitle')}</Typography>
                <Typography variant="body2" color="text.secondary">{translate('onboarding.startBody', { palette: 'Ctrl+K' })}</Typography>
              </Box>
              <Stack spacing={1.25}>
                <Button variant="contained" startIcon={<FolderIcon />} onClick={() => void finish(onOpenRepo)} data-testid="onboarding-open">{translate('welcome.open')}</Button>
                <Button variant="outlined" startIcon={<CloneIcon />} onClick={() => void finish(onClone)} data-testid="onboarding-clone">{translate('welcome.clone')}</Button>
              </Stack>
            </Stack>
          )}
        </Box>
        <MobileStepper
          variant="dots"
          steps={STEPS}
          position="static"
          activeStep={step}
          sx={{ bgcolor: 'transparent', px: 0, pt: 2 }}
          nextButton={
            <Button size="small" variant={step === STEPS - 1 ? 'contained' : 'text'} onClick={() => void next()} data-testid="onboarding-next">
              {translate(step === STEPS - 1 ? 'onboarding.done' : 'onboarding.next')}
            </Button>
          }
          backButton={
            <Button size="small" onClick={back} sx={step === 0 ? { color: 'text.disabled' } : undefined} data-testid="onboarding-back">
              {translate(step === 0 ? 'onboarding.skip' : 'onboarding.back')}
            </Button>
          }
        />
      </Box>
    </Dialog>
  );
}
