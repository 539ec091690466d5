// The settings dialog's decisions, apart from React.
import type { Settings } from '../../settings/settings';

export type SettingsTab = 'general' | 'ai' | 'signing' | 'trust' | 'about';
export const SETTINGS_TABS: readonly SettingsTab[] = ['general', 'ai', 'signing', 'trust', 'about'];
export const TAB_LABEL: Record<SettingsTab, string> = {
  general: 'settings.general',
  ai: 'settings.ai',
  signing: 'settings.signing',
  trust: 'settings.trusted',
  about: 'settings.about',
};

export const AI_PROVIDERS = [
  { id: 'deepseek', name: 'DeepSeek', keyStart: 'sk-' },
  { id: 'openai', name: 'OpenAI', keyStart: 'sk-proj-' },
  { id: 'bedrock', name: 'Bedrock', keyStart: 'ABSK' },
] as const;

export function providerName(id: string): string {
  return AI_PROVIDERS.find((p) => p.id === id)?.name ?? id;
}

/** The provider the dialog acts on: the open repository's override, else the general choice. */
export function effectiveProvider(settings: Settings, repoPath: string | null): string {
  return (repoPath && settings.aiProviderByRepo[repoPath]) || settings.aiProvider;
}

/** Choosing the default, or the chosen override again, removes the repository's entry. */
export function withRepoOverride(settings: Settings, repoPath: string, choice: string | null): Settings {
  const byRepo = { ...settings.aiProviderByRepo };
  if (choice === null || byRepo[repoPath] === choice) delete byRepo[repoPath];
  else byRepo[repoPath] = choice;
  return { ...settings, aiProviderByRepo: byRepo };
}

/** The key field shows unless Bedrock signs with a profile. */
export function needsKey(provider: string, bedrockProfile: string): boolean {
  return !(provider === 'bedrock' && bedrockProfile.trim() !== '');
}

export type SigningFormat = 'openpgp' | 'ssh' | 'x509';
export interface SigningForm {
  enabled: boolean;
  format: SigningFormat;
  key: string;
}

export function readSigning(gpgsign: string | null, format: string | null, key: string | null): SigningForm {
  const f = format === 'ssh' || format === 'x509' ? format : 'openpgp';
  return { enabled: gpgsign === 'true', format: f, key: key ?? '' };
}

export type ConfigStep = { op: 'set'; key: string; value: string } | { op: 'unset'; key: string };

/** The config writes of a save, in order; signing is on only with a key. */
export function signingSteps(form: SigningForm): ConfigStep[] {
  const key = form.key.trim();
  return [
    { op: 'set', key: 'gpg.format', value: form.format },
    key ? { op: 'set', key: 'user.signingkey', value: key } : { op: 'unset', key: 'user.signingkey' },
    { op: 'set', key: 'commit.gpgsign', value: form.enabled && key ? 'true' : 'false' },
  ];
}

export type SigningSummary = 'on' | 'needKey' | 'off';
export function signingSummary(form: SigningForm): SigningSummary {
  if (!form.enabled) return 'off';
  return form.key.trim() ? 'on' : 'needKey';
}

export const AUTO_FETCH_CHOICES = [0, 2, 5, 15] as const;
