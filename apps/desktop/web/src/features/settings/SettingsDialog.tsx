// Settings: theme, language and how the workspace behaves with git.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import FormControlLabel from '@mui/material/FormControlLabel';
import ListSubheader from '@mui/material/ListSubheader';
import MenuItem from '@mui/material/MenuItem';
import Stack from '@mui/material/Stack';
import Switch from '@mui/material/Switch';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import type { ReactNode } from 'react';
import { currentLocale, LANGUAGES, setLocale, translate, type Locale } from '../../i18n/i18n';
import { LOCALE_KEY } from '../../settings/keys';
import type { Settings } from '../../settings/settings';
import { writeStored } from '../../settings/storage';
import { useQuenlithTheme } from '../../theme/ThemeProvider';
import { DialogFrame } from '../../ui/DialogFrame';
import { GearIcon } from '../../ui/icons';

export interface SettingsDialogProps {
  open: boolean;
  onClose: () => void;
  settings: Settings;
  setSettings: (s: Settings) => void;
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <Box>
      <Typography variant="overline" color="text.secondary" sx={{ fontWeight: 700, letterSpacing: '0.08em' }}>{title}</Typography>
      <Stack spacing={1.5} sx={{ mt: 0.5 }}>{children}</Stack>
    </Box>
  );
}

export default function SettingsDialog({ open, onClose, settings, setSettings }: SettingsDialogProps) {
  const { themeId, setThemeId, themes } = useQuenlithTheme();
  const items: ReactNode[] = [];
  let cat = '';
  for (const t of themes) {
    if (t.cat !== cat) {
      cat = t.cat;
      items.push(<ListSubheader key={`cat:${cat}`}>{cat}</ListSubheader>);
    }
    items.push(<MenuItem key={t.id} value={t.id}>{t.name}</MenuItem>);
  }
  const locale = currentLocale() === 'pseudo' ? 'en' : currentLocale();
  const chooseLocale = async (code: Locale) => {
    try {
      await setLocale(code);
      writeStored(LOCALE_KEY, code);
    } catch {
      // the current language stays
    }
  };
  const set = (patch: Partial<Settings>) => setSettings({ ...settings, ...patch });
  return (
    <DialogFrame open={open} onClose={onClose} icon={<GearIcon />} title={translate('settings.open')} testId="settings" actions={<Button onClick={onClose}>{translate('common.close')}</Button>}>
      <Stack spacing={3} sx={{ pt: 1 }}>
        <Section title={translate('settings.appearance')}>
          <TextField select size="small" label={translate('theme.label')} value={themes.some((t) => t.id === themeId) ? themeId : 'foundation'} onChange={(e) => setThemeId(e.target.value)} data-testid="theme-select">
            {items}
          </TextField>
          <TextField select size="small" label={translate('language.label')} value={locale} onChange={(e) => void chooseLocale(e.target.value as Locale)}>
            {LANGUAGES.map((l) => <MenuItem key={l.code} value={l.code}>{l.label}</MenuItem>)}
          </TextField>
        </Section>
        <Section title={translate('settings.git')}>
          <FormControlLabel control={<Switch checked={settings.fetchOnOpen} onChange={(e) => set({ fetchOnOpen: e.target.checked })} />} label={translate('settings.fetchOnOpen')} />
          <FormControlLabel control={<Switch checked={settings.confirmDestructive} onChange={(e) => set({ confirmDestructive: e.target.checked })} />} label={translate('settings.confirmDestructive')} />
          <TextField
            select
            size="small"
            label={translate('settings.autoFetch')}
            value={settings.autoFetchMinutes}
            onChange={(e) => set({ autoFetchMinutes: Number(e.target.value) })}
          >
            {[0, 1, 5, 10, 15, 30, 60].map((m) => (
              <MenuItem key={m} value={m}>{m === 0 ? translate('settings.autoFetchOff') : translate('settings.autoFetchEvery', { n: m })}</MenuItem>
            ))}
          </TextField>
        </Section>
      </Stack>
    </DialogFrame>
  );
}
