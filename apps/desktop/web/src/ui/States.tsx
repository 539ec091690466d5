// Loading and empty placeholders of lists and panels.
import Box from '@mui/material/Box';
import CircularProgress from '@mui/material/CircularProgress';
import Typography from '@mui/material/Typography';
import type { ReactNode } from 'react';

export const SPINNER = { inline: 16, block: 24 } as const;

export function LoadingState({ label }: { label?: string }) {
  return (
    <Box role="status" aria-live="polite" sx={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 1, py: 4 }}>
      <CircularProgress size={SPINNER.block} />
      {label && <Typography variant="caption" color="text.secondary">{label}</Typography>}
    </Box>
  );
}

export function EmptyState({ title, hint, action }: { title: ReactNode; hint?: ReactNode; action?: ReactNode }) {
  return (
    <Box sx={{ display: 'flex', flexDirection: 'column', alignItems: 'center', textAlign: 'center', gap: 0.75, py: 5, px: 2 }}>
      <Typography color="text.secondary" sx={{ fontWeight: 600 }}>{title}</Typography>
      {hint && <Typography variant="caption" color="text.disabled" sx={{ maxWidth: 360 }}>{hint}</Typography>}
      {action}
    </Box>
  );
}
