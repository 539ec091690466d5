// Offers a newer version of the program: checks in the background (start, every half hour, window
// focus) and on request, then downloads, installs and restarts with progress; the download can be
// cancelled. Desktop only.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import LinearProgress from '@mui/material/LinearProgress';
import Snackbar from '@mui/material/Snackbar';
import { useEffect, useRef, useState } from 'react';
import { desktopShell, inDesktopShell } from '../../api/ipc';
import * as api from '../../api/operations';
import { translate } from '../../i18n/i18n';
import { AUTO_HIDE_MS, CHECK_INTERVAL_MS, Updater, type FoundUpdate, type ProgressEvent, type UpdaterView } from './rules';

export const CHECK_UPDATES_EVENT = 'tarnvik:check-updates';

// One updater per page: a remounted notifier keeps what was found and when the last check ran.
let shared: Updater | null = null;
let showView: (v: UpdaterView) => void = () => undefined;

function sharedUpdater(): Updater {
  if (shared) return shared;
  const shell = desktopShell();
  shared = new Updater({
    check: async () => (await shell.shell('updater:check')) as FoundUpdate | null,
    appVersion: () => shell.shell('app:version'),
    downloadAndInstall: async (onEvent) => {
      const id = await shell.listen('update-progress', (e) => onEvent(e.payload as ProgressEvent));
      try {
        await shell.shell('updater:download_and_install');
      } finally {
        void shell.unlisten(id).catch(() => undefined);
      }
    },
    cancel: async () => {
      await shell.shell('updater:cancel');
    },
    restart: async () => {
      await shell.shell('process:restart');
    },
    now: () => Date.now(),
    // Nothing shows after the notifier unmounted.
    show: (v) => showView(v),
  });
  return shared;
}

export function UpdateNotifier() {
  const [view, setView] = useState<UpdaterView>({ state: 'idle', version: '', pct: 0, manualPage: null });
  const updater = useRef<Updater | null>(null);

  useEffect(() => {
    if (!inDesktopShell()) return;
    const u = sharedUpdater();
    updater.current = u;
    showView = setView;
    setView(u.current());
    void u.check(false);
    const timer = setInterval(() => void u.check(false), CHECK_INTERVAL_MS);
    const onFocus = () => void u.check(false);
    const onForced = () => void u.check(true);
    window.addEventListener('focus', onFocus);
    window.addEventListener(CHECK_UPDATES_EVENT, onForced);
    return () => {
      showView = () => undefined;
      updater.current = null;
      clearInterval(timer);
      window.removeEventListener('focus', onFocus);
      window.removeEventListener(CHECK_UPDATES_EVENT, onForced);
    };
  }, []);

  useEffect(() => {
    if (view.state !== 'current' && view.state !== 'unreachable') return;
    const t = setTimeout(() => updater.current?.dismiss(), AUTO_HIDE_MS);
    return () => clearTimeout(t);
  }, [view.state]);

  if (view.state === 'idle') return null;
  const severity = view.state === 'error' || view.state === 'unreachable' ? 'error' : view.state === 'current' ? 'success' : 'info';
  let text: string;
  let action = null;
  switch (view.state) {
    case 'available':
      text = translate('update.available', { version: view.version });
      action = (
        <Button color="inherit" size="small" onClick={() => void updater.current?.install()} data-testid="update-install">
          {translate('update.install')}
        </Button>
      );
      break;
    case 'downloading':
      text = translate('update.downloading', { pct: view.pct });
      action = (
        <Button color="inherit" size="small" onClick={() => void updater.current?.cancel()} data-testid="update-cancel">
          {translate('common.cancel')}
        </Button>
      );
      break;
    case 'ready':
      text = translate('update.restarting');
      break;
    case 'current':
      text = translate('update.current', { version: view.version });
      break;
    case 'unreachable':
      text = translate('update.unreachable');
      break;
    default:
      text = view.manualPage ? translate('update.notWritable') : translate('update.failed');
      if (view.manualPage) {
        const page = view.manualPage;
        action = (
          <Button color="inherit" size="small" onClick={() => void api.openExternal(page).catch(() => undefined)} data-testid="update-page">
            {translate('update.downloadPage')}
          </Button>
        );
      }
  }
  return (
    <Snackbar open anchorOrigin={{ vertical: 'bottom', horizontal: 'right' }} sx={{ maxWidth: 380 }}>
      <Alert
        variant="filled"
        severity={severity}
        action={action}
        onClose={view.state === 'downloading' || view.state === 'ready' ? undefined : () => updater.current?.dismiss()}
        sx={{ width: '100%' }}
        data-testid={`update-${view.state}`}
      >
        {text}
        {view.state === 'downloading' && (
          <Box sx={{ minWidth: 240, mt: 1 }}>
            <LinearProgress variant="determinate" value={view.pct} color="inherit" />
          </Box>
        )}
      </Alert>
    </Snackbar>
  );
}
