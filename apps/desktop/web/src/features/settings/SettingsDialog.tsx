// Settings: a left rail of tabs (General, AI, Signing, Trusted repositories, About) beside the tab's content.
import Alert from '@mui/material/Alert';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import Divider from '@mui/material/Divider';
import FormControlLabel from '@mui/material/FormControlLabel';
import IconButton from '@mui/material/IconButton';
import ListSubheader from '@mui/material/ListSubheader';
import MenuItem from '@mui/material/MenuItem';
import Stack from '@mui/material/Stack';
import Switch from '@mui/material/Switch';
import TextField from '@mui/material/TextField';
import ToggleButton from '@mui/material/ToggleButton';
import ToggleButtonGroup from '@mui/material/ToggleButtonGroup';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { errorMessage } from '../../api/errors';
import * as api from '../../api/operations';
import { currentLocale, LANGUAGES, setLocale, translate, type Locale } from '../../i18n/i18n';
import { LOCALE_KEY } from '../../settings/keys';
import type { GraphDensity, Settings } from '../../settings/settings';
import { writeStored } from '../../settings/storage';
import { useQuenlithTheme } from '../../theme/ThemeProvider';
import { MONO_STACK as MONO } from '../../theme/tokens';
import { ErrorBanner } from '../../ui/ErrorBanner';
import { CloseIcon } from '../../ui/icons';
import {
  AI_PROVIDERS, AUTO_FETCH_CHOICES, effectiveProvider, needsKey, providerName, readSigning, SETTINGS_TABS, signingSteps,
  signingSummary, TAB_LABEL, withRepoOverride, type SettingsTab, type SigningForm,
} from './rules';

export interface SettingsDialogProps {
  open: boolean;
  onClose: () => void;
  settings: Settings;
  onSettingsChange: (s: Settings) => void;
  repoPath: string | null;
  version: string;
  onShowShortcuts?: () => void;
  onTrustChanged?: () => void;
}

const SAVED_FLASH_MS = 2500;

function Heading({ children, extra }: { children: ReactNode; extra?: ReactNode }) {
  return (
    <Box sx={{ display: 'flex', alignItems: 'center', gap: 1, mb: 1 }}>
      <Typography variant="h6" component="h3" sx={{ fontWeight: 700, fontSize: '1.05rem' }}>{children}</Typography>
      {extra}
    </Box>
  );
}

function Hint({ children }: { children: ReactNode }) {
  return <Typography variant="caption" color="text.secondary" component="div" sx={{ lineHeight: 1.45 }}>{children}</Typography>;
}

function Label({ children }: { children: ReactNode }) {
  return <Typography variant="body2" sx={{ fontWeight: 600, mb: 0.75 }}>{children}</Typography>;
}

function ThemeSelect() {
  const { themeId, setThemeId, themes } = useQuenlithTheme();
  const items: ReactNode[] = [];
  const cats: string[] = [];
  for (const t of themes) if (!cats.includes(t.cat)) cats.push(t.cat);
  for (const cat of cats) {
    items.push(<ListSubheader key={`cat:${cat}`}>{cat}</ListSubheader>);
    for (const t of themes.filter((x) => x.cat === cat)) items.push(<MenuItem key={t.id} value={t.id}>{t.name}</MenuItem>);
  }
  return (
    <TextField select size="small" label={translate('theme.label')} sx={{ minWidth: 190 }} value={themes.some((t) => t.id === themeId) ? themeId : 'foundation'} onChange={(e) => setThemeId(e.target.value)} data-testid="theme-select">
      {items}
    </TextField>
  );
}

function GeneralTab({ settings, set, onShowShortcuts }: { settings: Settings; set: (p: Partial<Settings>) => void; onShowShortcuts?: () => void }) {
  const locale = currentLocale() === 'pseudo' ? 'en' : currentLocale();
  const chooseLocale = async (code: Locale) => {
    try {
      await setLocale(code);
      writeStored(LOCALE_KEY, code);
    } catch {
      // the current language stays
    }
  };
  return (
    <Stack spacing={2}>
      <Heading>{translate('settings.general')}</Heading>
      <Box sx={{ display: 'flex', gap: 2, flexWrap: 'wrap' }}>
        <ThemeSelect />
        <TextField select size="small" label={translate('settings.language')} sx={{ minWidth: 160 }} value={locale} onChange={(e) => void chooseLocale(e.target.value as Locale)} data-testid="language-select">
          {LANGUAGES.map((l) => <MenuItem key={l.code} value={l.code}>{l.label}</MenuItem>)}
        </TextField>
      </Box>
      <Divider />
      <Typography variant="overline" color="text.secondary" sx={{ fontWeight: 700, letterSpacing: '0.08em', lineHeight: 1 }}>{translate('settings.git')}</Typography>
      <FormControlLabel control={<Switch checked={settings.fetchOnOpen} onChange={(e) => set({ fetchOnOpen: e.target.checked })} />} label={translate('settings.fetchOnOpen')} />
      <Box>
        <Label>{translate('settings.autoFetch')}</Label>
        <ToggleButtonGroup size="small" exclusive value={settings.autoFetchMinutes} onChange={(_e, v: number | null) => { if (v !== null) set({ autoFetchMinutes: v }); }} data-testid="auto-fetch">
          {AUTO_FETCH_CHOICES.map((m) => <ToggleButton key={m} value={m} sx={{ px: 1.5 }}>{m === 0 ? translate('settings.autoFetch.off') : `${m}m`}</ToggleButton>)}
        </ToggleButtonGroup>
        <Box sx={{ mt: 0.75 }}><Hint>{translate('settings.autoFetchHint')}</Hint></Box>
      </Box>
      <Box>
        <Label>{translate('settings.graphDensity')}</Label>
        <ToggleButtonGroup size="small" exclusive value={settings.graphDensity} onChange={(_e, v: GraphDensity | null) => { if (v) set({ graphDensity: v }); }} data-testid="graph-density">
          {(['comfortable', 'compact', 'dense'] as const).map((d) => <ToggleButton key={d} value={d} sx={{ px: 1.5 }}>{translate(`graph.density.${d}`)}</ToggleButton>)}
        </ToggleButtonGroup>
        <Box sx={{ mt: 0.75 }}><Hint>{translate('settings.graphDensityHint', { denser: 'Ctrl+−', looser: 'Ctrl+=' })}</Hint></Box>
      </Box>
      <FormControlLabel control={<Switch checked={settings.confirmDestructive} onChange={(e) => set({ confirmDestructive: e.target.checked })} />} label={translate('settings.confirmDestructive')} />
      {onShowShortcuts && (
        <>
          <Divider />
          <Box
            role="button"
            tabIndex={0}
            onClick={onShowShortcuts}
            onKeyDown={(e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); onShowShortcuts(); } }}
            sx={{ display: 'flex', alignItems: 'center', gap: 2, p: 1, mx: -1, borderRadius: 1, cursor: 'pointer', '&:hover': { bgcolor: 'action.hover' } }}
          >
            <Box sx={{ flex: 1 }}>
              <Typography variant="body2" sx={{ fontWeight: 600 }}>{translate('settings.shortcuts')}</Typography>
              <Hint>{translate('settings.shortcutsHint')}</Hint>
            </Box>
            <Box component="kbd" sx={{ fontFamily: MONO, fontSize: 12, px: 0.9, py: 0.25, border: 1, borderColor: 'divider', borderRadius: 0.75, bgcolor: 'action.hover' }}>?</Box>
          </Box>
        </>
      )}
    </Stack>
  );
}

function AiTab({ open, settings, set, onSettingsChange, repoPath }: { open: boolean; settings: Settings; set: (p: Partial<Settings>) => void; onSettingsChange: (s: Settings) => void; repoPath: string | null }) {
  const provider = effectiveProvider(settings, repoPath);
  const [keyStored, setKeyStored] = useState(false);
  const [keyText, setKeyText] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [test, setTest] = useState<{ status: 'idle' | 'testing' | 'ok' | 'error'; text?: string }>({ status: 'idle' });

  useEffect(() => {
    if (!open) return;
    let live = true;
    setTest({ status: 'idle' });
    setKeyStored(false);
    api.aiHasKey(provider).then((v) => { if (live) setKeyStored(v === true); }, () => { if (live) setKeyStored(false); });
    return () => { live = false; };
  }, [open, provider]);
  // The key text lives only in this field until it is sent; another provider empties it.
  useEffect(() => setKeyText(''), [provider]);

  const run = async (f: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await f();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };
  const save = () => {
    const key = keyText.trim();
    if (!key || busy) return;
    void run(async () => {
      setKeyText('');
      await api.aiSetKey(provider, key);
      setKeyStored(true);
    });
  };
  const remove = () => void run(async () => { await api.aiClearKey(provider); setKeyStored(false); });
  const runTest = async () => {
    setTest({ status: 'testing' });
    const start = performance.now();
    try {
      const reply = await api.aiTest(provider, settings.aiBedrockRegion, settings.aiBedrockModel, settings.aiBedrockProfile);
      setTest({ status: 'ok', text: translate('ai.test.ok', { reply: String(reply), ms: Math.round(performance.now() - start) }) });
    } catch (e) {
      setTest({ status: 'error', text: translate('ai.test.failed', { error: errorMessage(e) }) });
    }
  };
  const repoName = repoPath ? repoPath.replace(/[/\\]+$/, '').split(/[/\\]/).pop() ?? repoPath : '';
  const override = repoPath ? settings.aiProviderByRepo[repoPath] ?? null : null;
  const placeholder = `${AI_PROVIDERS.find((p) => p.id === provider)?.keyStart ?? ''}…`;
  return (
    <Stack spacing={2}>
      <Heading extra={<Chip size="small" color={keyStored ? 'success' : 'default'} variant={keyStored ? 'filled' : 'outlined'} label={translate(keyStored ? 'ai.connected' : 'ai.notConnected')} data-testid="ai-status" />}>
        {translate('settings.ai')}
      </Heading>
      <Hint>{translate('settings.aiHint')}</Hint>
      <ErrorBanner error={error} onClose={() => setError(null)} />
      <Box>
        <Label>{translate('ai.provider')}</Label>
        <ToggleButtonGroup size="small" exclusive value={settings.aiProvider} onChange={(_e, v: string | null) => { if (v) set({ aiProvider: v }); }} data-testid="ai-provider">
          {AI_PROVIDERS.map((p) => <ToggleButton key={p.id} value={p.id} sx={{ px: 1.5 }}>{p.name}</ToggleButton>)}
        </ToggleButtonGroup>
        <Box sx={{ mt: 0.75 }}><Hint>{translate('ai.providerHint')}</Hint></Box>
      </Box>
      {repoPath && (
        <Box>
          <Label>{translate('ai.repoOverride', { repo: repoName })}</Label>
          <ToggleButtonGroup size="small" exclusive value={override ?? '__default'} onChange={(_e, v: string | null) => onSettingsChange(withRepoOverride(settings, repoPath, v === '__default' ? null : v ?? override))} data-testid="ai-override">
            <ToggleButton value="__default" sx={{ px: 1.5 }}>{translate('ai.repoOverride.default')}</ToggleButton>
            {AI_PROVIDERS.map((p) => <ToggleButton key={p.id} value={p.id} sx={{ px: 1.5 }}>{p.name}</ToggleButton>)}
          </ToggleButtonGroup>
          <Box sx={{ mt: 0.75 }}><Hint>{translate('ai.repoOverride.hint', { provider: providerName(settings.aiProvider) })}</Hint></Box>
        </Box>
      )}
      {provider === 'bedrock' && (
        <Stack spacing={1.25}>
          <Box sx={{ display: 'flex', gap: 1.25, flexWrap: 'wrap' }}>
            <TextField size="small" label={translate('ai.bedrock.region')} placeholder="us-east-1" value={settings.aiBedrockRegion} onChange={(e) => set({ aiBedrockRegion: e.target.value })} sx={{ width: 150 }} />
            <TextField size="small" label={translate('ai.bedrock.model')} placeholder={translate('ai.bedrock.modelPlaceholder')} value={settings.aiBedrockModel} onChange={(e) => set({ aiBedrockModel: e.target.value })} sx={{ flex: 1, minWidth: 200 }} />
          </Box>
          <TextField size="small" label={translate('ai.bedrock.profile')} placeholder="default" value={settings.aiBedrockProfile} onChange={(e) => set({ aiBedrockProfile: e.target.value })} slotProps={{ htmlInput: { 'data-testid': 'bedrock-profile' } }} />
          <Hint>{translate('ai.bedrock.hint')}</Hint>
        </Stack>
      )}
      {!needsKey(provider, settings.aiBedrockProfile) ? (
        <Box>
          <Alert severity="info" variant="outlined">{translate('ai.bedrock.noKeyNeeded', { profile: settings.aiBedrockProfile.trim() })}</Alert>
          {keyStored && <Button size="small" color="warning" sx={{ mt: 1 }} disabled={busy} onClick={remove}>{translate('ai.bedrock.removeStrayKey')}</Button>}
        </Box>
      ) : (
        <Box>
          <Box sx={{ display: 'flex', gap: 1, alignItems: 'center' }}>
            <TextField
              size="small"
              type="password"
              autoComplete="off"
              label={translate('ai.key')}
              placeholder={placeholder}
              value={keyText}
              onChange={(e) => setKeyText(e.target.value)}
              onKeyDown={(e) => { if (e.key === 'Enter') { e.preventDefault(); e.stopPropagation(); save(); } }}
              sx={{ flex: 1 }}
              slotProps={{ htmlInput: { 'data-testid': 'ai-key', spellCheck: false } }}
            />
            <Button variant="contained" disabled={busy || keyText.trim() === ''} onClick={save}>{translate('ai.save')}</Button>
            {keyStored && <Button color="warning" disabled={busy} onClick={remove}>{translate('ai.remove')}</Button>}
          </Box>
          <Box sx={{ mt: 0.75 }}><Hint>{translate('ai.keyHint')}</Hint></Box>
        </Box>
      )}
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1.5, flexWrap: 'wrap' }}>
        <Button variant="outlined" disabled={busy || test.status === 'testing'} onClick={() => void runTest()} data-testid="ai-test">
          {translate(test.status === 'testing' ? 'ai.test.testing' : 'ai.test')}
        </Button>
        {(test.status === 'ok' || test.status === 'error') && (
          <Typography variant="body2" color={test.status === 'ok' ? 'success.main' : 'error.main'} data-testid="ai-test-result">{test.text}</Typography>
        )}
      </Box>
    </Stack>
  );
}

function SigningTab({ open, repoPath }: { open: boolean; repoPath: string | null }) {
  const [form, setForm] = useState<SigningForm>({ enabled: false, format: 'openpgp', key: '' });
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [saved, setSaved] = useState(false);
  const savedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(savedTimer.current), []);
  useEffect(() => {
    if (!open || !repoPath) return;
    let live = true;
    const get = (k: string) => api.configGet(repoPath, k).catch(() => null);
    void Promise.all([get('commit.gpgsign'), get('gpg.format'), get('user.signingkey')]).then(([s, f, k]) => {
      if (live) setForm(readSigning(s, f, k));
    });
    return () => { live = false; };
  }, [open, repoPath]);
  if (!repoPath) {
    return (
      <Stack spacing={2}>
        <Heading>{translate('settings.signing')}</Heading>
        <Hint>{translate('signing.hint')}</Hint>
        <Alert severity="info">{translate('signing.needRepo')}</Alert>
      </Stack>
    );
  }
  const save = async () => {
    setBusy(true);
    setError(null);
    try {
      for (const step of signingSteps(form)) {
        if (step.op === 'set') await api.configSet(repoPath, step.key, step.value);
        else await api.configUnset(repoPath, step.key);
      }
      setSaved(true);
      clearTimeout(savedTimer.current);
      savedTimer.current = setTimeout(() => setSaved(false), SAVED_FLASH_MS);
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };
  const summary = signingSummary(form);
  const formatLabel = translate(`signing.format.${form.format}`);
  return (
    <Stack spacing={2}>
      <Heading>{translate('settings.signing')}</Heading>
      <Hint>{translate('signing.hint')}</Hint>
      <ErrorBanner error={error} onClose={() => setError(null)} />
      <FormControlLabel control={<Switch checked={form.enabled} onChange={(e) => setForm({ ...form, enabled: e.target.checked })} data-testid="signing-enable" />} label={translate('signing.enable')} />
      <TextField select size="small" label={translate('signing.format')} value={form.format} onChange={(e) => setForm({ ...form, format: e.target.value as SigningForm['format'] })} sx={{ maxWidth: 260 }}>
        {(['openpgp', 'ssh', 'x509'] as const).map((f) => <MenuItem key={f} value={f}>{translate(`signing.format.${f}`)}</MenuItem>)}
      </TextField>
      <TextField size="small" label={translate('signing.key')} placeholder={translate(`signing.key.${form.format}`)} helperText={translate(`signing.key.${form.format}`)} value={form.key} onChange={(e) => setForm({ ...form, key: e.target.value })} slotProps={{ htmlInput: { spellCheck: false, 'data-testid': 'signing-key', style: { fontFamily: MONO } } }} />
      <Typography variant="body2" color={summary === 'on' ? 'success.main' : summary === 'needKey' ? 'warning.main' : 'text.secondary'} data-testid="signing-summary">
        {summary === 'on' ? translate('signing.summary.on', { format: formatLabel }) : summary === 'needKey' ? translate('signing.needKey') : translate('signing.summary.off')}
      </Typography>
      <Box sx={{ display: 'flex', alignItems: 'center', gap: 1.5 }}>
        <Button variant="contained" disabled={busy} onClick={() => void save()} data-testid="signing-save">{translate('ai.save')}</Button>
        {saved && <Typography variant="body2" color="success.main">{translate('signing.saved')}</Typography>}
      </Box>
    </Stack>
  );
}

function TrustTab({ open, onTrustChanged }: { open: boolean; onTrustChanged?: () => void }) {
  const [list, setList] = useState<string[] | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (!open) return;
    let live = true;
    api.trustList().then((l) => { if (live) setList(l); }, () => { if (live) setList([]); });
    return () => { live = false; };
  }, [open]);
  const revoke = async (path: string) => {
    setBusy(true);
    setError(null);
    try {
      await api.setTrust(path, false);
      setList(await api.trustList().catch(() => []));
      onTrustChanged?.();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Stack spacing={2}>
      <Heading>{translate('settings.trusted')}</Heading>
      <Hint>{translate('trust.bodyTrusted')}</Hint>
      <ErrorBanner error={error} onClose={() => setError(null)} />
      {list !== null && list.length === 0 && <Typography variant="body2" color="text.secondary" data-testid="trusted-none">{translate('settings.trustedNone')}</Typography>}
      {list !== null && list.length > 0 && (
        <Box sx={{ border: 1, borderColor: 'divider', borderRadius: 1 }} data-testid="trusted-list">
          {list.map((p, i) => (
            <Box key={p} sx={{ display: 'flex', alignItems: 'center', gap: 1, px: 1.5, py: 0.75, borderTop: i ? 1 : 0, borderColor: 'divider' }}>
              <Tooltip title={p}>
                <Typography variant="body2" noWrap sx={{ flex: 1, minWidth: 0, fontFamily: MONO, fontSize: 12.5 }}>{p}</Typography>
              </Tooltip>
              <Button size="small" color="warning" disabled={busy} onClick={() => void revoke(p)}>{translate('settings.trustedRevoke')}</Button>
            </Box>
          ))}
        </Box>
      )}
    </Stack>
  );
}

function AboutTab({ version }: { version: string }) {
  return (
    <Stack spacing={1.25} sx={{ pt: 1 }}>
      <Typography variant="h5" component="h3" sx={{ fontWeight: 800 }}>Tarnvik</Typography>
      <Typography variant="body1" data-testid="about-version">{translate('about.version', { version })}</Typography>
      <Typography variant="caption" color="text.secondary" sx={{ fontFamily: MONO }}>
        {translate('about.build', { sha: __TARNVIK_BUILD_SHA__, time: __TARNVIK_BUILD_TIME__ })}
      </Typography>
      <Typography variant="body2" color="text.secondary">{translate('about.tagline')}</Typography>
      <Box>
        <Button variant="text" sx={{ px: 0, textTransform: 'none' }} onClick={() => void api.openExternal(__TARNVIK_WEBSITE__).catch(() => undefined)}>
          {translate('about.website')}
        </Button>
      </Box>
    </Stack>
  );
}

export default function SettingsDialog({ open, onClose, settings, onSettingsChange, repoPath, version, onShowShortcuts, onTrustChanged }: SettingsDialogProps) {
  const [tab, setTab] = useState<SettingsTab>('general');
  const set = (patch: Partial<Settings>) => onSettingsChange({ ...settings, ...patch });
  let content: ReactNode;
  if (tab === 'general') content = <GeneralTab settings={settings} set={set} onShowShortcuts={onShowShortcuts} />;
  else if (tab === 'ai') content = <AiTab open={open} settings={settings} set={set} onSettingsChange={onSettingsChange} repoPath={repoPath} />;
  else if (tab === 'signing') content = <SigningTab open={open} repoPath={repoPath} />;
  else if (tab === 'trust') content = <TrustTab open={open} onTrustChanged={onTrustChanged} />;
  else content = <AboutTab version={version} />;
  return (
    <Dialog open={open} onClose={onClose} fullWidth maxWidth="md" data-testid="settings" aria-labelledby="settings-title">
      <Box sx={{ display: 'flex', height: 'min(600px, calc(100vh - 96px))', minHeight: 420 }}>
        <Box component="nav" sx={{ width: 180, flexShrink: 0, borderRight: 1, borderColor: 'divider', py: 2, px: 1, bgcolor: 'action.hover' }}>
          <Typography id="settings-title" component="h2" variant="subtitle1" sx={{ fontWeight: 800, px: 1.25, mb: 1.5 }}>{translate('settings.title')}</Typography>
          <Box role="tablist" aria-orientation="vertical">
            {SETTINGS_TABS.map((t) => {
              const active = t === tab;
              return (
                <Box
                  key={t}
                  role="tab"
                  tabIndex={0}
                  aria-selected={active}
                  data-testid={`settings-tab-${t}`}
                  onClick={() => setTab(t)}
                  onKeyDown={(e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); setTab(t); } }}
                  sx={{
                    px: 1.25, py: 0.8, mb: 0.25, borderRadius: 1, cursor: 'pointer', fontSize: 14,
                    fontWeight: active ? 700 : 500, color: active ? 'primary.main' : 'text.primary',
                    bgcolor: active ? 'action.selected' : 'transparent', '&:hover': { bgcolor: active ? 'action.selected' : 'action.hover' },
                    outlineOffset: -2,
                  }}
                >
                  {translate(TAB_LABEL[t])}
                </Box>
              );
            })}
          </Box>
        </Box>
        <Box sx={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column' }}>
          <Box sx={{ display: 'flex', justifyContent: 'flex-end', px: 1, pt: 1 }}>
            <IconButton size="small" aria-label={translate('common.close')} onClick={onClose}><CloseIcon fontSize="small" /></IconButton>
          </Box>
          <Box sx={{ flex: 1, overflowY: 'auto', px: 3, pb: 2 }} role="tabpanel" data-testid={`settings-panel-${tab}`}>{content}</Box>
          <Divider />
          <DialogActions sx={{ px: 3, py: 1.5 }}>
            <Button onClick={onClose}>{translate('common.close')}</Button>
          </DialogActions>
        </Box>
      </Box>
    </Dialog>
  );
}
