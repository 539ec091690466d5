// The settings record, kept whole under one storage key.
import { readStored, writeStored } from './storage';

export type GraphDensity = 'comfortable' | 'compact' | 'dense';
export type DiffView = 'unified' | 'split';

export interface Settings {
  fetchOnOpen: boolean;
  confirmDestructive: boolean;
  aiProvider: string;
  aiBedrockRegion: string;
  aiBedrockModel: string;
  aiBedrockProfile: string;
  aiProviderByRepo: Record<string, string>;
  drawerPinned: boolean;
  stagingPinned: boolean;
  diffView: DiffView;
  onboarded: boolean;
  graphDensity: GraphDensity;
  autoFetchMinutes: number;
}

export const SETTINGS_KEY = 'tarnvik.settings';

export const DEFAULT_SETTINGS: Readonly<Settings> = Object.freeze({
  fetchOnOpen: false,
  confirmDestructive: true,
  aiProvider: 'deepseek',
  aiBedrockRegion: 'us-east-1',
  aiBedrockModel: '',
  aiBedrockProfile: '',
  aiProviderByRepo: {},
  drawerPinned: true,
  stagingPinned: true,
  diffView: 'unified',
  onboarded: false,
  graphDensity: 'compact',
  autoFetchMinutes: 5,
});

function defaults(): Settings {
  return { ...DEFAULT_SETTINGS, aiProviderByRepo: {} };
}

export const GRAPH_DENSITIES: readonly GraphDensity[] = ['comfortable', 'compact', 'dense'];

export function isGraphDensity(value: unknown): value is GraphDensity {
  return typeof value === 'string' && (GRAPH_DENSITIES as readonly string[]).includes(value);
}

export function denserDensity(d: GraphDensity): GraphDensity {
  return GRAPH_DENSITIES[Math.min(GRAPH_DENSITIES.indexOf(d) + 1, GRAPH_DENSITIES.length - 1)];
}

export function looserDensity(d: GraphDensity): GraphDensity {
  return GRAPH_DENSITIES[Math.max(GRAPH_DENSITIES.indexOf(d) - 1, 0)];
}

export function nextDensity(d: GraphDensity): GraphDensity {
  return GRAPH_DENSITIES[(GRAPH_DENSITIES.indexOf(d) + 1) % GRAPH_DENSITIES.length];
}

export function parseSettings(text: string): Settings {
  try {
    const stored: unknown = JSON.parse(text);
    if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return defaults();
    const s = stored as Partial<Settings> & Record<string, unknown>;
    const byRepo =
      s.aiProviderByRepo && typeof s.aiProviderByRepo === 'object' && !Array.isArray(s.aiProviderByRepo)
        ? s.aiProviderByRepo
        : {};
    const out: Settings = { ...defaults(), ...s, aiProviderByRepo: { ...DEFAULT_SETTINGS.aiProviderByRepo, ...byRepo } };
    if (!isGraphDensity(out.graphDensity)) out.graphDensity = DEFAULT_SETTINGS.graphDensity;
    if (typeof out.autoFetchMinutes !== 'number' || !(out.autoFetchMinutes >= 0)) {
      out.autoFetchMinutes = DEFAULT_SETTINGS.autoFetchMinutes;
    }
    return out;
  } catch {
    return defaults();
  }
}

export function loadSettings(): Settings {
  return readStored(SETTINGS_KEY, defaults(), parseSettings);
}

export function saveSettings(settings: Settings): void {
  writeStored(SETTINGS_KEY, JSON.stringify(settings));
}

/**
 * Writes the record from the application root. The diff layout is owned by the diff views, so the
 * stored diffView is carried forward instead of the root's possibly older copy.
 */
export function saveRootSettings(settings: Settings): Settings {
  const next = { ...settings, diffView: loadSettings().diffView };
  saveSettings(next);
  return next;
}

/** Writes a change of the diff layout alone into the stored record. */
export function saveDiffView(diffView: DiffView): void {
  saveSettings({ ...loadSettings(), diffView });
}

export interface AiSelection {
  provider: string;
  bedrockRegion: string;
  bedrockModel: string;
  bedrockProfile: string;
}

export function aiSelectionFor(settings: Settings, repoPath?: string): AiSelection {
  const own = repoPath !== undefined ? settings.aiProviderByRepo[repoPath] : undefined;
  return {
    provider: own ? own : settings.aiProvider,
    bedrockRegion: settings.aiBedrockRegion,
    bedrockModel: settings.aiBedrockModel,
    bedrockProfile: settings.aiBedrockProfile,
  };
}

export function currentAiSelection(repoPath?: string): AiSelection {
  return aiSelectionFor(loadSettings(), repoPath);
}
