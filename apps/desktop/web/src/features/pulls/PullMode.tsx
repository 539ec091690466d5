// The entry-chunk side of pull-request mode: the open repository's hosting repository, the mode flag with its
// open/create requests, the button that enters the mode, and the lazily loaded view.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import CircularProgress from '@mui/material/CircularProgress';
import Tooltip from '@mui/material/Tooltip';
import { createContext, lazy, Suspense, useCallback, useContext, useEffect, useMemo, useState } from 'react';
import * as api from '../../api/operations';
import { translate } from '../../i18n/i18n';
import { afterPaint } from '../session/afterPaint';
import { COMPACT_LABEL } from '../../ui/compact';
import type { PullRequestsProps } from './PullRequests';
import { useForgeState } from './useForgeState';

export interface PullIntent {
  open: { number: number; nonce: number } | null;
  create: { branch: string; nonce: number } | null;
}

const NO_INTENT: PullIntent = { open: null, create: null };

export function usePullMode(repoPath: string | null) {
  const forge = useForgeState();
  const { setForgeRepo, resetForge, setPullsNonce } = forge;
  const [prMode, setPrMode] = useState(false);
  const [intent, setIntent] = useState<PullIntent>(NO_INTENT);
  const [reconnectPending, setReconnectPending] = useState(false);

  // A repository that opens is looked up on its hosting service; failures read as none.
  useEffect(() => {
    resetForge();
    setPrMode(false);
    setIntent(NO_INTENT);
    setReconnectPending(false);
    if (!repoPath) return;
    let live = true;
    // after the workspace is drawn, so the look-up's git runs and answer stay out of the opening's frame
    const cancel = afterPaint(() => {
      api
        .forgeRepo(repoPath)
        .then((r) => live && setForgeRepo(r ?? null))
        .catch(() => live && setForgeRepo(null));
    });
    return () => {
      live = false;
      cancel();
    };
  }, [repoPath, resetForge, setForgeRepo]);

  const openPr = useCallback((number: number) => {
    setIntent((i) => ({ open: { number, nonce: (i.open?.nonce ?? 0) + 1 }, create: null }));
    setPrMode(true);
  }, []);
  const createPr = useCallback((branch: string) => {
    setIntent((i) => ({ open: null, create: { branch, nonce: (i.create?.nonce ?? 0) + 1 } }));
    setPrMode(true);
  }, []);
  /** The "reconnect" error action: the mode shows, asking for a fresh token. */
  const reconnect = useCallback(() => {
    setReconnectPending(true);
    setPrMode(true);
  }, []);
  const reconnected = useCallback(() => setReconnectPending(false), []);
  const pullsChanged = useCallback(() => setPullsNonce((n) => n + 1), [setPullsNonce]);
  const togglePulls = useCallback(() => setPrMode((m) => !m), []);

  return useMemo(
    () => ({
      ...forge,
      prMode: prMode && forge.forgeRepo !== null,
      setPrMode,
      togglePulls,
      intent,
      openPr,
      createPr,
      reconnect,
      reconnectPending,
      reconnected,
      pullsChanged,
    }),
    [forge, prMode, togglePulls, intent, openPr, createPr, reconnect, reconnectPending, reconnected, pullsChanged],
  );
}

export type PullMode = ReturnType<typeof usePullMode>;

export const PullModeContext = createContext<PullMode | null>(null);

/** The toolbar button that enters and leaves the mode; nothing without a hosting repository. */
export function PullsButton() {
  const mode = useContext(PullModeContext);
  if (!mode?.forgeRepo) return null;
  return (
    <Tooltip title={translate('cmd.openPrs')}>
      <Button
        size="small"
        color={mode.prMode ? 'primary' : 'inherit'}
        onClick={mode.togglePulls}
        data-testid="act-pulls"
        aria-pressed={mode.prMode}
        startIcon={
          <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" aria-hidden>
            <circle cx="6" cy="5.5" r="2" />
            <circle cx="6" cy="18.5" r="2" />
            <circle cx="18" cy="18.5" r="2" />
            <path d="M6 7.5v9M18 16.5V9a3 3 0 0 0-3-3h-4m2-2.5L10.5 6 13 8.5" />
          </svg>
        }
        sx={{ px: 1.25, fontWeight: 600, color: mode.prMode ? 'primary.main' : 'text.secondary', '& .MuiButton-startIcon': { mr: 0.6 } }}
      >
        <span className={COMPACT_LABEL}>{translate('actions.pulls')}</span>
      </Button>
    </Tooltip>
  );
}

const PullRequests = lazy(() => import('./PullRequests'));

/** The mode's view, with a centred spinner while its chunk loads. */
export function PullRequestsView(props: PullRequestsProps) {
  return (
    <Suspense
      fallback={
        <Box sx={{ display: 'flex', justifyContent: 'center', py: 6, flex: 1 }}>
          <CircularProgress size={22} />
        </Box>
      }
    >
      <PullRequests {...props} />
    </Suspense>
  );
}
