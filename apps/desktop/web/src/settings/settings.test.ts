import { describe, expect, it, vi } from 'vitest';
import { addRecent, loadRecents, removeRecent, repoName, RECENTS_KEY } from './recents';
import { DEFAULT_GRAPH_COLUMNS, GRAPH_COLUMNS_KEY, PANE_WIDTHS, readCodec, readToggle, graphColumnsCodec } from './keys';
import {
  aiSelectionFor,
  DEFAULT_SETTINGS,
  denserDensity,
  loadSettings,
  looserDensity,
  nextDensity,
  saveDiffView,
  saveRootSettings,
  SETTINGS_KEY,
} from './settings';

const store = (key: string, value: string) => localStorage.setItem(key, value);

describe('reading the settings', () => {
  it.each<[string, string | null, Partial<typeof DEFAULT_SETTINGS>]>([
    ['absent', null, {}],
    ['not JSON', '{oops', {}],
    ['not an object', '[1,2]', {}],
    ['bad density and negative interval', '{"graphDensity":"huge","autoFetchMinutes":-1,"fetchOnOpen":true}',
      { fetchOnOpen: true }],
    ['interval as text', '{"autoFetchMinutes":"10"}', {}],
    ['zero interval switches auto fetch off', '{"autoFetchMinutes":0,"graphDensity":"dense"}',
      { autoFetchMinutes: 0, graphDensity: 'dense' }],
    ['null per-repository map', '{"aiProviderByRepo":null,"aiProvider":"openai"}', { aiProvider: 'openai' }],
    ['per-repository map kept', '{"aiProviderByRepo":{"/r":"bedrock"}}', { aiProviderByRepo: { '/r': 'bedrock' } }],
  ])('%s', (_name, text, expected) => {
    if (text !== null) store(SETTINGS_KEY, text);
    expect(loadSettings()).toEqual({ ...DEFAULT_SETTINGS, ...expected });
  });

  it('hands out copies: changing one never changes the defaults', () => {
    loadSettings().aiProviderByRepo['/x'] = 'openai';
    expect(loadSettings().aiProviderByRepo).toEqual({});
  });

  it('a write from the root never reverts the diff layout chosen in a diff view', () => {
    const root = loadSettings();
    saveDiffView('split');
    saveRootSettings({ ...root, onboarded: true });
    expect(loadSettings()).toMatchObject({ diffView: 'split', onboarded: true });
  });
});

describe('AI selection', () => {
  const s = { ...DEFAULT_SETTINGS, aiProvider: 'deepseek', aiProviderByRepo: { '/a': 'openai', '/b': '' } };
  it.each([
    ['/a', 'openai'],
    ['/b', 'deepseek'],
    ['/c', 'deepseek'],
    [undefined, 'deepseek'],
  ])('%s uses %s', (path, provider) => {
    expect(aiSelectionFor(s, path)).toEqual({ provider, bedrockRegion: 'us-east-1', bedrockModel: '', bedrockProfile: '' });
  });
});

describe('densities', () => {
  it.each([
    ['comfortable', 'compact', 'comfortable', 'compact'],
    ['compact', 'dense', 'comfortable', 'dense'],
    ['dense', 'dense', 'compact', 'comfortable'],
  ] as const)('%s', (d, denser, looser, next) => {
    expect([denserDensity(d), looserDensity(d), nextDensity(d)]).toEqual([denser, looser, next]);
  });
});

describe('stored layout values', () => {
  it.each([
    ['300', 300],
    ['620', 620],
    ['621', 244],
    ['199', 244],
    ['', 244],
    ['wide', 244],
  ])('drawer width %j reads %d', (text, expected) => {
    store(PANE_WIDTHS.drawer.key, text);
    expect(readCodec(PANE_WIDTHS.drawer.key, PANE_WIDTHS.drawer.fallback, PANE_WIDTHS.drawer.codec)).toBe(expected);
  });

  it.each([
    ['{"sha":10,"author":96,"date":60}', { lanes: 200, sha: 44, author: 96, date: 52 }],
    ['{"lanes":9999,"sha":100.4,"author":400,"date":45}', { lanes: 640, sha: 100, author: 320, date: 45 }],
    ['{"lanes":10,"sha":54,"author":"x","date":44}', DEFAULT_GRAPH_COLUMNS],
    ['not json', DEFAULT_GRAPH_COLUMNS],
  ])('graph columns %s', (text, expected) => {
    store(GRAPH_COLUMNS_KEY, text);
    expect(readCodec(GRAPH_COLUMNS_KEY, DEFAULT_GRAPH_COLUMNS, graphColumnsCodec)).toEqual(expected);
  });

  it.each([
    ['1', false, true],
    ['0', true, false],
    ['true', true, false],
    [null, true, true],
  ])('toggle %j (default %s) reads %s', (text, fallback, expected) => {
    if (text !== null) store('tarnvik.remotesExpanded', text);
    expect(readToggle('tarnvik.remotesExpanded', fallback)).toBe(expected);
  });
});

describe('recents', () => {
  it.each([
    ['/home/ann/src/app', 'app'],
    ['/home/ann/src/app///', 'app'],
    ['C:\\work\\repo\\', 'repo'],
    ['/', '/'],
  ])('name of %s is %s', (path, name) => expect(repoName(path)).toBe(name));

  it('keeps eight, newest first, and moves a reopened repository to the front', () => {
    vi.useFakeTimers();
    try {
      for (let i = 1; i <= 9; i++) {
        vi.setSystemTime(i * 1000);
        addRecent(`/r${i}`);
      }
      expect(loadRecents().map((r) => r.path)).toEqual(['/r9', '/r8', '/r7', '/r6', '/r5', '/r4', '/r3', '/r2']);
      vi.setSystemTime(50000);
      const list = addRecent('/r5');
      expect(list.map((r) => r.path)).toEqual(['/r5', '/r9', '/r8', '/r7', '/r6', '/r4', '/r3', '/r2']);
      expect(list[0]).toEqual({ path: '/r5', name: 'r5', openedAt: 50000 });
      expect(removeRecent('/r9').map((r) => r.path)).not.toContain('/r9');
    } finally {
      vi.useRealTimers();
    }
  });

  it('unparsable storage reads as an empty list', () => {
    store(RECENTS_KEY, '{');
    expect(loadRecents()).toEqual([]);
  });
});
