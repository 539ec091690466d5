import { describe, expect, it } from 'vitest';
import { baseName, relativeTo } from './shared';
import { globalShortcut } from './keys';
import { isMacPlatform, SHORTCUTS, shortcutMatches, shortcutText } from './shortcuts';

const key = (k: string, mods: Partial<{ ctrl: boolean; meta: boolean; shift: boolean; alt: boolean }> = {}) => ({
  key: k, ctrlKey: !!mods.ctrl, metaKey: !!mods.meta, shiftKey: !!mods.shift, altKey: !!mods.alt,
});
const first = (e: ReturnType<typeof key>) => SHORTCUTS.find((s) => !s.local && shortcutMatches(s, e))?.id;

describe('shortcuts', () => {
  it.each([
    [key('k', { ctrl: true }), 'palette'],
    [key('K', { meta: true }), 'palette'],
    [key('F', { ctrl: true, shift: true }), 'fetch'],
    [key('f', { ctrl: true }), undefined],
    [key('?', { shift: true }), 'help'],
    [key('Escape', { shift: true }), 'exitFocus'],
    [key('[', {}), 'prevFile'],
    [key('[', { shift: true }), undefined],
    [key('z', { ctrl: true, alt: true }), undefined],
    [key('b', { ctrl: true, shift: true }), 'toggleRight'],
    [key('Enter', { ctrl: true }), 'commit'],
  ])('%j runs %s', (e, id) => expect(first(e)).toBe(id));

  it('shows Ctrl and Shift joined by "+" off macOS, and glyphs on it', () => {
    expect(shortcutText('push', false)).toBe('Ctrl+Shift+P');
    expect(shortcutText('commit', false)).toBe('Ctrl+↵');
    expect(shortcutText('denserRows', false)).toBe('Ctrl+−');
    expect(shortcutText('push', true)).toBe('⌘⇧P');
    expect(shortcutText('nope', false)).toBe('');
    expect(isMacPlatform({ platform: 'Linux x86_64' })).toBe(false);
    expect(isMacPlatform({ platform: '', userAgent: 'Mozilla (Macintosh)' })).toBe(true);
  });
});

describe('paths', () => {
  it.each([
    ['/a/b/', 'b'], ['C:\\x\\y', 'y'], ['/', '/'], ['name', 'name'],
  ])('base name of %s', (p, n) => expect(baseName(p)).toBe(n));
  it.each([
    ['/repo/', '/repo/src/a.ts', 'src/a.ts'],
    ['/repo', '/repository/a', '/repository/a'],
    ['/repo', '/repo', '/repo'],
    ['C:\\r', 'C:\\r\\\\x', 'x'],
  ])('%s relative path of %s', (root, p, expected) => expect(relativeTo(root, p)).toBe(expected));
});

describe('global key dispatch', () => {
  const none = { editable: false, textArea: false, modalOpen: false };
  it.each([
    ['"?" while typing types a question mark', key('?', { shift: true }), { ...none, editable: true }, { id: 'help', leave: true }],
    ['Mod+K toggles the palette even with a dialog open', key('k', { ctrl: true }), { ...none, modalOpen: true }, { id: 'palette', leave: false }],
    ['Mod+O is ignored while a dialog is open', key('o', { ctrl: true }), { ...none, modalOpen: true }, { id: 'openRepo', leave: true }],
    ['Mod+Z in a text field is the text undo', key('z', { ctrl: true }), { ...none, editable: true, textArea: true }, { id: 'undo', leave: true }],
    ['Mod+Enter in the message box is left to it', key('Enter', { ctrl: true }), { ...none, editable: true, textArea: true }, { id: 'commit', leave: true }],
    ['Mod+Enter in a single-line field commits', key('Enter', { ctrl: true }), { ...none, editable: true }, { id: 'commit', leave: false }],
    ['Mod+R anywhere else refreshes', key('r', { ctrl: true }), none, { id: 'refresh', leave: false }],
    ['an unbound key', key('q', { ctrl: true }), none, null],
  ])('%s', (_n, e, ctx, expected) => expect(globalShortcut(e, ctx)).toEqual(expected));
});
