// The application frame: theme and language, the back-end console, notices and the busy watchdog.
import AppBar from '@mui/material/AppBar';
import Box from '@mui/material/Box';
import LinearProgress from '@mui/material/LinearProgress';
import ListSubheader from '@mui/material/ListSubheader';
import MenuItem from '@mui/material/MenuItem';
import TextField from '@mui/material/TextField';
import Toolbar from '@mui/material/Toolbar';
import Typography from '@mui/material/Typography';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { ERROR_ACTION_EVENT, type ErrorAction } from '../api/errors';
import { shellMissing } from '../api/ipc';
import { forcePushPlan, restoreRemoteBranch, undo } from '../api/operations';
import type { ForcePushReport, RecoveryPoint, RestoreTarget } from '../api/records';
import { CommandConsole } from '../features/console/CommandConsole';
import { ToastHost, useToast } from '../ui/Toast';
import { useBusyWatchdog } from '../ui/useBusyWatchdog';
import { currentLocale, hasTextKey, LANGUAGES, onLocaleChange, setLocale, translate, type Locale } from '../i18n/i18n';
import { LOCALE_KEY } from '../settings/keys';
import { writeStored } from '../settings/storage';
import { groundStyles, groundTones } from '../theme/ground';
import { QuenlithThemeProvider, useQuenlithTheme } from '../theme/ThemeProvider';

function useLocaleRender(): Locale {
  const [locale, setLocaleState] = useState(currentLocale());
  useEffect(() => onLocaleChange(setLocaleState), []);
  return locale;
}

function NoShell() {
  return (
    <Box sx={{ p: 4 }} data-testid="no-shell">
      <Typography variant="h2" gutterBottom>
        {translate('err.noShell.title')}
      </Typography>
      <Typography>{translate('err.noShell.hint')}</Typography>
    </Box>
  );
}

function LanguagePicker() {
  const locale = currentLocale();
  const choose = async (code: Locale) => {
    try {
      await setLocale(code);
      writeStored(LOCALE_KEY, code);
    } catch {
      // a catalogue that fails to load leaves the current language, and nothing is stored
    }
  };
  return (
    <TextField
      select
      size="small"
      label={translate('language.label')}
      value={locale === 'pseudo' ? 'en' : locale}
      onChange={(e) => void choose(e.target.value as Locale)}
      slotProps={{ htmlInput: { 'data-testid': 'language' } }}
      sx={{ minWidth: 130 }}
    >
      {LANGUAGES.map((l) => (
        <MenuItem key={l.code} value={l.code} data-testid={`language-${l.code}`}>
          {l.label}
        </MenuItem>
      ))}
    </TextField>
  );
}

function ThemePicker() {
  const { themeId, setThemeId, themes } = useQuenlithTheme();
  const items: React.ReactNode[] = [];
  let cat = '';
  for (const t of themes) {
    if (t.cat !== cat) {
      cat = t.cat;
      items.push(<ListSubheader key={`cat:${cat}`}>{cat}</ListSubheader>);
    }
    items.push(
      <MenuItem key={t.id} value={t.id}>
        {t.name}
      </MenuItem>,
    );
  }
  return (
    <TextField
      select
      size="small"
      label={translate('theme.label')}
      value={themes.some((t) => t.id === themeId) ? themeId : 'foundation'}
      onChange={(e) => setThemeId(e.target.value)}
      sx={{ minWidth: 170 }}
    >
      {items}
    </TextField>
  );
}

function Frame() {
  useLocaleRender();
  const { spec } = useQuenlithTheme();
  const ground = useMemo(() => groundStyles(groundTones(spec.mode, spec.bg, spec.paper)), [spec]);
  const { toast, setToast, rawOpen, setRawOpen, fail, notify } = useToast();
  const { busy, setBusy, busyRef } = useBusyWatchdog(setToast);
  const [argsText, setArgsText] = useState('{"path": ""}');
  const [lastPoint, setLastPoint] = useState<{ path: string; point: RecoveryPoint } | null>(null);

  const runAction = useCallback(
    (action: ErrorAction) => {
      // The views behind these actions come with the workspace; until then the frame answers the
      // force-push review itself and reports the rest.
      if (action === 'forcePush' || action === 'reviewAgain') {
        const path = (JSON.parse(argsText) as { path?: string }).path ?? '';
        forcePushPlan(path).then((plan) => notify('info', JSON.stringify(plan)), fail);
        return;
      }
      notify('info', translate(`err.action.${action}`));
    },
    [argsText, fail, notify],
  );

  useEffect(() => {
    const handler = (e: Event) => runAction((e as CustomEvent<ErrorAction>).detail);
    window.addEventListener(ERROR_ACTION_EVENT, handler);
    return () => window.removeEventListener(ERROR_ACTION_EVENT, handler);
  }, [runAction]);

  const onAnswer = (path: string, { point, report }: { point?: RecoveryPoint; report?: ForcePushReport }) => {
    if (point) {
      setLastPoint({ path, point });
      const text = point.key && hasTextKey(point.key) ? translate(point.key, point.args) : point.label;
      setToast({ severity: 'success', text, undo: point.undoable !== false });
    } else if (report) {
      const restore: RestoreTarget & { path: string } = {
        path,
        remote: report.remote,
        remoteBranch: report.remoteBranch,
        restoreOid: report.previousOid ?? '',
        expectedCurrentOid: report.newOid,
      };
      setToast({ severity: 'success', text: translate('cmd.console.done'), restore });
    } else {
      notify('success', translate('cmd.console.done'));
    }
  };

  const undoLast = () => {
    if (!lastPoint) return;
    const { path, point } = lastPoint;
    undo(path, point.action, point.expectHead).then(() => notify('success', translate('toast.undo')), fail);
  };

  const restore = (value: unknown) => {
    const { path, ...target } = value as RestoreTarget & { path: string };
    restoreRemoteBranch(path, target).then(() => notify('success', translate('toast.restore')), fail);
  };

  return (
    <Box sx={{ minHeight: '100vh', display: 'flex', flexDirection: 'column', ...ground.shell }}>
      <AppBar position="static">
        <Toolbar sx={{ gap: 2 }}>
          <Typography variant="h3" sx={{ flex: 1 }}>
            Tarnvik
          </Typography>
          <ThemePicker />
          <LanguagePicker />
        </Toolbar>
        <LinearProgress sx={{ height: 2, visibility: busy ? 'visible' : 'hidden' }} data-testid={busy ? 'busy' : 'idle'} />
      </AppBar>
      <Box sx={{ flex: 1, p: 3, ...ground.center }}>
        <CommandConsole
          busy={busy}
          busyRef={busyRef}
          setBusy={setBusy}
          fail={fail}
          onAnswer={onAnswer}
          argsText={argsText}
          setArgsText={setArgsText}
        />
      </Box>
      <ToastHost
        toast={toast}
        rawOpen={rawOpen}
        setRawOpen={setRawOpen}
        onClose={() => setToast(null)}
        onUndo={undoLast}
        onRestore={restore}
        onAction={runAction}
      />
    </Box>
  );
}

export function App() {
  useLocaleRender();
  return (
    <QuenlithThemeProvider defaultThemeId="foundation" appOverrides>
      {shellMissing() ? <NoShell /> : <Frame />}
    </QuenlithThemeProvider>
  );
}
