// The application frame: theme and language, the back-end console, notices and the busy watchdog.
import AppBar from '@mui/material/AppBar';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Card from '@mui/material/Card';
import CardContent from '@mui/material/CardContent';
import LinearProgress from '@mui/material/LinearProgress';
import ListSubheader from '@mui/material/ListSubheader';
import MenuItem from '@mui/material/MenuItem';
import TextField from '@mui/material/TextField';
import Toolbar from '@mui/material/Toolbar';
import Typography from '@mui/material/Typography';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { ErrorBanner } from './api/ErrorBanner';
import { ERROR_ACTION_EVENT, errorMessage, type ErrorAction } from './api/errors';
import { invokeCommand, shellMissing } from './api/ipc';
import { forcePushPlan, repoRoot, restoreRemoteBranch, undo, type RestoreTarget } from './api/operations';
import { pickFolder } from './api/pickers';
import { ToastHost, useToast } from './api/toast';
import { useBusyWatchdog } from './api/watchdog';
import { currentLocale, hasTextKey, LANGUAGES, onLocaleChange, setLocale, translate, type Locale } from './i18n/i18n';
import { LOCALE_KEY } from './settings/keys';
import { writeStored } from './settings/storage';
import { groundStyles, groundTones } from './theme/ground';
import { QuenlithThemeProvider, useQuenlithTheme } from './theme/ThemeProvider';

interface RecoveryPoint {
  label: string;
  action: unknown;
  undoable?: boolean;
  expectHead?: string;
  key?: string;
  args?: Record<string, string | number>;
}

const isRecoveryPoint = (v: unknown): v is RecoveryPoint =>
  v !== null && typeof v === 'object' && typeof (v as RecoveryPoint).label === 'string' && 'action' in (v as object);

interface ForcePushReport {
  branch: string;
  remote: string;
  remoteBranch: string;
  previousOid: string | null;
  newOid: string;
}

const isForcePushReport = (v: unknown): v is ForcePushReport =>
  v !== null && typeof v === 'object' && 'previousOid' in (v as object) && 'newOid' in (v as object);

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
  const [command, setCommand] = useState('repo_status');
  const [argsText, setArgsText] = useState('{"path": ""}');
  const [result, setResult] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [lastPoint, setLastPoint] = useState<{ path: string; point: RecoveryPoint } | null>(null);

  const runAction = useCallback(
    (action: ErrorAction) => {
      // The views behind these actions come with the workspace; until then the frame answers the
      // force-push review itself and reports the rest.
      if (action === 'forcePush' || action === 'reviewAgain') {
        const path = (JSON.parse(argsText) as { path?: string }).path ?? '';
        forcePushPlan(path).then((plan) => setResult(JSON.stringify(plan, null, 2)), fail);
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

  const run = async () => {
    if (busyRef.current) return;
    let args: Record<string, unknown>;
    try {
      const parsed: unknown = JSON.parse(argsText || '{}');
      if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) throw new Error();
      args = parsed as Record<string, unknown>;
    } catch {
      setError(translate('cmd.console.badArgs'));
      return;
    }
    setError(null);
    setBusy(true);
    try {
      const answer = await invokeCommand(command.trim(), args);
      setResult(JSON.stringify(answer, null, 2) ?? 'null');
      const point = Array.isArray(answer) ? answer.find(isRecoveryPoint) : isRecoveryPoint(answer) ? answer : null;
      if (point) {
        setLastPoint({ path: String(args.path ?? ''), point });
        const text = point.key && hasTextKey(point.key) ? translate(point.key, point.args) : point.label;
        setToast({ severity: 'success', text, undo: point.undoable !== false });
      } else if (isForcePushReport(answer)) {
        const restore: RestoreTarget & { path: string } = {
          path: String(args.path ?? ''),
          remote: answer.remote,
          remoteBranch: answer.remoteBranch,
          restoreOid: answer.previousOid ?? '',
          expectedCurrentOid: answer.newOid,
        };
        setToast({ severity: 'success', text: translate('cmd.console.done'), restore });
      } else {
        notify('success', translate('cmd.console.done'));
      }
    } catch (e) {
      setError(errorMessage(e));
      fail(e);
    } finally {
      setBusy(false);
    }
  };

  const openRepo = async () => {
    try {
      const folder = await pickFolder();
      if (!folder) return;
      const root = await repoRoot(folder);
      setArgsText(JSON.stringify({ path: root }));
    } catch (e) {
      fail(e);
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
        <Card sx={{ maxWidth: 900, mx: 'auto' }}>
          <CardContent sx={{ display: 'flex', flexDirection: 'column', gap: 2 }}>
            <Typography variant="h2">{translate('cmd.console.title')}</Typography>
            <Box sx={{ display: 'flex', gap: 1 }}>
              <Button variant="outlined" onClick={() => void openRepo()} data-testid="open-repo">
                {translate('cmd.console.openRepo')}
              </Button>
            </Box>
            <TextField
              label={translate('cmd.console.command')}
              value={command}
              onChange={(e) => setCommand(e.target.value)}
              slotProps={{ htmlInput: { 'data-testid': 'command', spellCheck: false } }}
            />
            <TextField
              label={translate('cmd.console.args')}
              value={argsText}
              multiline
              minRows={2}
              onChange={(e) => setArgsText(e.target.value)}
              slotProps={{ htmlInput: { 'data-testid': 'args', spellCheck: false } }}
            />
            <Box>
              <Button variant="contained" disabled={busy} onClick={() => void run()} data-testid="run">
                {translate(busy ? 'cmd.console.running' : 'cmd.console.run')}
              </Button>
            </Box>
            <ErrorBanner error={error} onClose={() => setError(null)} />
            {result !== null && (
              <Box>
                <Typography variant="subtitle2">{translate('cmd.console.result')}</Typography>
                <Box
                  component="pre"
                  data-testid="result"
                  sx={{ fontFamily: 'JetBrains Mono, monospace', fontSize: '0.75rem', whiteSpace: 'pre-wrap', m: 0, maxHeight: 420, overflow: 'auto' }}
                >
                  {result}
                </Box>
              </Box>
            )}
          </CardContent>
        </Card>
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
