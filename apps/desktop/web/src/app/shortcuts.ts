// The keyboard shortcut table, its matching and the key caps shown in hover texts.

export type ShortcutGroup = 'global' | 'repo' | 'diff' | 'pr' | 'merge';

export interface Shortcut {
  id: string;
  mod: boolean;
  /** absent: either */
  shift?: boolean;
  key: string;
  labelKey: string;
  group: ShortcutGroup;
  paletteId?: string;
  plain?: boolean;
  local?: boolean;
}

const e = (id: string, mod: boolean, shift: boolean | undefined, key: string, labelKey: string, group: ShortcutGroup, extra: Partial<Shortcut> = {}): Shortcut => ({
  id, mod, ...(shift === undefined ? {} : { shift }), key, labelKey, group, ...extra,
});

export const SHORTCUTS: readonly Shortcut[] = [
  e('palette', true, false, 'k', 'cmd.commandPalette', 'global'),
  e('settings', true, false, ',', 'settings.open', 'global', { paletteId: 'settings' }),
  e('openRepo', true, false, 'o', 'cmd.openRepo', 'global', { paletteId: 'open-repo' }),
  e('clone', true, true, 'c', 'cmd.clone', 'global', { paletteId: 'clone' }),
  e('help', false, undefined, '?', 'shortcuts.openThis', 'global', { plain: true }),
  e('toggleLeft', true, false, 'b', 'cmd.toggleLeft', 'global', { paletteId: 'toggle-left' }),
  e('toggleRight', true, true, 'b', 'cmd.toggleRight', 'global', { paletteId: 'toggle-right' }),
  e('commit', true, false, 'Enter', 'shortcuts.commit', 'repo', { paletteId: 'commit' }),
  e('stageAll', true, true, 's', 'shortcuts.stageAll', 'repo', { paletteId: 'stage-all' }),
  e('fetch', true, true, 'f', 'shortcuts.fetch', 'repo', { paletteId: 'fetch' }),
  e('pull', true, true, 'l', 'shortcuts.pull', 'repo', { paletteId: 'pull' }),
  e('push', true, true, 'p', 'shortcuts.push', 'repo', { paletteId: 'push' }),
  e('undo', true, false, 'z', 'cmd.undo', 'repo', { paletteId: 'undo' }),
  e('newBranch', true, true, 'n', 'cmd.newBranch', 'repo', { paletteId: 'new-branch' }),
  e('refresh', true, false, 'r', 'cmd.refresh', 'repo', { paletteId: 'refresh' }),
  e('searchGraph', true, false, 'f', 'shortcuts.searchGraph', 'repo', { local: true }),
  e('exitFocus', false, undefined, 'Escape', 'shortcuts.exitFocus', 'repo', { plain: true }),
  e('denserRows', true, false, '-', 'shortcuts.denserRows', 'repo', { paletteId: 'denser-rows' }),
  e('looserRows', true, false, '=', 'shortcuts.looserRows', 'repo', { paletteId: 'looser-rows' }),
  e('prevFile', false, false, '[', 'shortcuts.prevFile', 'diff', { plain: true }),
  e('nextFile', false, false, ']', 'shortcuts.nextFile', 'diff', { plain: true }),
  e('prevTab', true, true, '[', 'shortcuts.prevTab', 'pr', { local: true }),
  e('nextTab', true, true, ']', 'shortcuts.nextTab', 'pr', { local: true }),
  e('takeIncoming', false, undefined, '1', 'shortcuts.takeIncoming', 'merge', { local: true, plain: true }),
  e('takeCurrent', false, undefined, '2', 'shortcuts.takeCurrent', 'merge', { local: true, plain: true }),
  e('takeBoth', false, undefined, '3', 'shortcuts.takeBoth', 'merge', { local: true, plain: true }),
  e('acceptAi', false, undefined, 'a', 'shortcuts.acceptAi', 'merge', { local: true, plain: true }),
  e('nextConflict', false, undefined, 'j', 'shortcuts.nextConflict', 'merge', { local: true, plain: true }),
  e('prevConflict', false, undefined, 'k', 'shortcuts.prevConflict', 'merge', { local: true, plain: true }),
  e('undoConflict', false, undefined, 'u', 'shortcuts.undoConflict', 'merge', { local: true, plain: true }),
  e('toggleBase', false, undefined, 'b', 'shortcuts.toggleBase', 'merge', { local: true, plain: true }),
];

export interface KeyLike {
  key: string;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

export function shortcutMatches(s: Shortcut, e: KeyLike): boolean {
  if (e.altKey) return false;
  if (s.mod !== (e.metaKey || e.ctrlKey)) return false;
  if (s.shift !== undefined && s.shift !== e.shiftKey) return false;
  if (s.key.length === 1 && /[a-z]/i.test(s.key)) return s.key.toLowerCase() === e.key.toLowerCase();
  return s.key === e.key;
}

export function isMacPlatform(nav: { platform?: string; userAgent?: string } = typeof navigator !== 'undefined' ? navigator : {}): boolean {
  const text = nav.platform || nav.userAgent || '';
  return /Mac|iPhone|iPad/.test(text);
}

const KEY_LABELS: Record<string, string> = { Enter: '↵', Escape: 'Esc', '-': '−', '=': '+' };

export function shortcutKeys(s: Shortcut, mac: boolean): string[] {
  const caps: string[] = [];
  if (s.mod) caps.push(mac ? '⌘' : 'Ctrl');
  if (s.shift) caps.push(mac ? '⇧' : 'Shift');
  caps.push(KEY_LABELS[s.key] ?? (s.key.length === 1 ? s.key.toUpperCase() : s.key));
  return caps;
}

export function shortcutText(id: string, mac: boolean = isMacPlatform()): string {
  const s = SHORTCUTS.find((x) => x.id === id);
  if (!s) return '';
  return shortcutKeys(s, mac).join(mac ? '' : '+');
}
