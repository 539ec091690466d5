import { describe, expect, it } from 'vitest';
import { globalShortcut } from '../../app/keys';
import { SHORTCUTS, shortcutText } from '../../app/shortcuts';
import { translate } from '../../i18n/i18n';
import { buildCommands, type CommandActions, type CommandState } from './buildCommands';
import { filterCommands, filterSheet, rank, shortcutGroups, type Command } from './rules';

const cmd = (id: string, label: string, group = 'Actions', keywords?: string): Command => ({ id, label, group, keywords, run: () => undefined });

describe('palette ranking', () => {
  const list = [cmd('pull', 'Pull'), cmd('push', 'Push'), cmd('create-pr', 'Create pull request from main'), cmd('prs', 'Pull requests'), cmd('file-history', 'File history…')];

  it('pul: Pull and Pull requests rank 0 in list order, Create pull request 1; Push is dropped', () => {
    expect(filterCommands(list, 'pul').map((c) => c.id)).toEqual(['pull', 'prs', 'create-pr']);
    expect(rank(list[2], 'pul')).toBe(1);
    expect(rank(list[1], 'pul')).toBeNull();
  });

  it.each([
    ['fh', 'file-history', 4],
    ['  HISTORY ', 'file-history', 1],
    ['hist', 'file-history', 1],
    ['ory', 'file-history', 2],
  ])('%j finds %s at rank %i', (q, id, r) => expect(rank(list.find((c) => c.id === id)!, q)).toBe(r));

  it('keywords and ids match at rank 3; groups keep their first-appearance order over rank', () => {
    const a = cmd('switch:topic', 'Switch to topic', 'Switch branch', 'topic');
    const b = cmd('settings', 'Settings', 'App', undefined);
    const c = cmd('top', 'Topmost', 'App');
    expect(rank(b, 'settings')).toBe(0);
    expect(rank(cmd('x', 'Label', 'App', 'needle'), 'needle')).toBe(3);
    expect(filterCommands([a, b, c], 'top').map((x) => x.id)).toEqual(['switch:topic', 'top']);
  });
});

describe('the command list', () => {
  const noop = () => undefined;
  const actions = new Proxy({}, { get: () => noop }) as unknown as CommandActions;
  const state: CommandState = {
    repoPath: '/r',
    graph: { commits: [{ oid: 'a'.repeat(40), parents: [], author: { name: 'a', email: 'e', time: 0, offsetMinutes: 0 }, summary: 's' }], refs: [
      { name: 'refs/heads/main', kind: 'local_branch' }, { name: 'refs/heads/topic', kind: 'local_branch' },
    ], defaultBranch: 'main' } as unknown as CommandState['graph'],
    overview: { status: { branch: 'main', files: [] }, commits: [{}] } as unknown as CommandState['overview'],
    forgeRepo: null, submoduleCount: 0, undoCount: 0, stagedPaths: ['a'], unstagedPaths: [], draftNotBlank: true,
    conflict: null, recents: [{ path: '/r', name: 'r', openedAt: 0 }, { path: '/other', name: 'other', openedAt: 0 }],
    hiddenBranches: [], hasRebaseRange: false, mac: false,
  };

  it('is grouped Actions, View, Switch branch, App, with hints from the shortcut table', () => {
    const list = buildCommands(state, actions);
    const groups = [...new Set(list.map((c) => c.group))];
    expect(groups).toEqual(['palette.group.actions', 'palette.group.view', 'palette.group.branches', 'palette.group.app'].map((k) => translate(k)));
    const byId = new Map(list.map((c) => [c.id, c]));
    expect(byId.get('commit')?.hint).toBe('Ctrl+↵');
    expect(byId.get('shortcuts')?.hint).toBe('?');
    expect(byId.has('undo')).toBe(false);
    expect(byId.has('stage-all')).toBe(false);
    expect(byId.has('switch:topic') && byId.has('merge:topic') && !byId.has('switch:main')).toBe(true);
    expect(list.filter((c) => c.id.startsWith('switch-repo:')).map((c) => c.id)).toEqual(['switch-repo:/other']);
    expect(byId.has('open-terminal')).toBe(false);
  });
});

describe('shortcuts', () => {
  it('the table feeds the key handler: Ctrl+Z while typing is left to the field, Ctrl+K works over a dialog', () => {
    const key = (k: string, mods: Partial<{ ctrlKey: boolean; shiftKey: boolean }> = {}) => ({ key: k, altKey: false, metaKey: false, ctrlKey: false, shiftKey: false, ...mods });
    const ctx = { editable: false, textArea: false, modalOpen: false };
    expect(globalShortcut(key('z', { ctrlKey: true }), { ...ctx, editable: true, textArea: true })).toEqual({ id: 'undo', leave: true });
    expect(globalShortcut(key('k', { ctrlKey: true }), { ...ctx, modalOpen: true })).toEqual({ id: 'palette', leave: false });
    expect(globalShortcut(key(']'), ctx)).toEqual({ id: 'nextFile', leave: false });
    expect(globalShortcut(key(']'), { ...ctx, editable: true })?.leave).toBe(true);
    expect(globalShortcut(key('?', { shiftKey: true }), ctx)?.id).toBe('help');
  });

  it('hints use Ctrl and Linux key names off macOS', () => {
    expect(shortcutText('stageAll', false)).toBe('Ctrl+Shift+S');
    expect(shortcutText('looserRows', false)).toBe('Ctrl++');
    expect(shortcutText('stageAll', true)).toBe('⌘⇧S');
  });

  it('the sheet lists every table entry once plus the palette keys, and filters by label or caps', () => {
    const groups = shortcutGroups(false);
    expect(groups.map((g) => g.titleKey)).toEqual(['shortcuts.group.global', 'shortcuts.group.repo', 'shortcuts.group.diff', 'shortcuts.group.pr', 'shortcuts.group.merge', 'shortcuts.group.palette']);
    expect(groups.slice(0, 5).reduce((n, g) => n + g.items.length, 0)).toBe(SHORTCUTS.length);
    const t = (k: string) => translate(k);
    expect(filterSheet(groups, 'ctrl+shift', t)).toEqual([]);
    expect(filterSheet(groups, 'ctrl shift p', t).flatMap((g) => g.items.map((i) => i.labelKey))).toEqual(['shortcuts.push']);
    expect(filterSheet(groups, 'previous', t).flatMap((g) => g.items.map((i) => i.labelKey))).toEqual(['shortcuts.prevFile', 'shortcuts.prevTab', 'shortcuts.prevConflict']);
  });
});
