// The command palette's ranking and the shortcut sheet's groups, both pure.
import { isMacPlatform, SHORTCUTS, shortcutKeys, shortcutText, type ShortcutGroup } from '../../app/shortcuts';

export interface Command {
  id: string;
  label: string;
  hint?: string;
  group?: string;
  keywords?: string;
  run: () => void;
}

export const GROUP_KEYS = ['palette.group.actions', 'palette.group.view', 'palette.group.branches', 'palette.group.app'] as const;

/** Stable sort by group in display order (no group counts as App), then hints from the shortcut table. */
export function finishCommands(list: Command[], groupTitles: readonly string[], mac = isMacPlatform()): Command[] {
  const order = (c: Command) => {
    const i = c.group === undefined ? -1 : groupTitles.indexOf(c.group);
    return i < 0 ? groupTitles.length - 1 : i;
  };
  return list
    .map((c, i) => ({ c, i }))
    .sort((a, b) => order(a.c) - order(b.c) || a.i - b.i)
    .map(({ c }) => {
      if (c.hint) return c;
      const entry = SHORTCUTS.find((s) => s.paletteId === c.id);
      return entry ? { ...c, hint: shortcutText(entry.id, mac) } : c;
    });
}

const compact = (s: string) => s.toLowerCase().replace(/[^\p{L}\p{N}]/gu, '');

function isSubsequence(needle: string, hay: string): boolean {
  let j = 0;
  for (const ch of hay) if (j < needle.length && ch === needle[j]) j++;
  return j === needle.length;
}

/** 0 (best) to 5, or null for no match. */
export function rank(c: Command, query: string): number | null {
  const q = query.trim().toLowerCase();
  const label = c.label.toLowerCase();
  if (label.startsWith(q)) return 0;
  for (let at = label.indexOf(q, 1); at > 0; at = label.indexOf(q, at + 1)) if (/[\s/\-_.(]/.test(label[at - 1])) return 1;
  if (label.includes(q)) return 2;
  if (`${c.keywords ?? ''} ${c.id}`.toLowerCase().includes(q)) return 3;
  const cq = compact(q);
  if (cq !== '' && isSubsequence(cq, compact(c.label))) return 4;
  if (cq !== '' && isSubsequence(cq, compact(c.id))) return 5;
  return null;
}

/** The matching commands: by the first appearance of their group, then rank, then list position. */
export function filterCommands(commands: readonly Command[], query: string): Command[] {
  if (query.trim() === '') return [...commands];
  const groupAt = new Map<string | undefined, number>();
  commands.forEach((c, i) => {
    if (!groupAt.has(c.group)) groupAt.set(c.group, i);
  });
  return commands
    .map((c, i) => ({ c, i, r: rank(c, query) }))
    .filter((x): x is { c: Command; i: number; r: number } => x.r !== null)
    .sort((a, b) => groupAt.get(a.c.group)! - groupAt.get(b.c.group)! || a.r - b.r || a.i - b.i)
    .map((x) => x.c);
}

// ---- the shortcut sheet -------------------------------------------------------------------------

export interface SheetGroup {
  titleKey: string;
  items: Array<{ keys: string[]; labelKey: string }>;
}

const GROUP_TITLES: Record<ShortcutGroup, string> = {
  global: 'shortcuts.group.global',
  repo: 'shortcuts.group.repo',
  diff: 'shortcuts.group.diff',
  pr: 'shortcuts.group.pr',
  merge: 'shortcuts.group.merge',
};

export function shortcutGroups(mac = isMacPlatform()): SheetGroup[] {
  const groups = (Object.keys(GROUP_TITLES) as ShortcutGroup[]).map((g) => ({
    titleKey: GROUP_TITLES[g],
    items: SHORTCUTS.filter((s) => s.group === g).map((s) => ({ keys: shortcutKeys(s, mac), labelKey: s.labelKey })),
  }));
  groups.push({
    titleKey: 'shortcuts.group.palette',
    items: [
      { keys: ['↑', '↓'], labelKey: 'shortcuts.navigate' },
      { keys: ['↵'], labelKey: 'shortcuts.run' },
      { keys: ['Esc'], labelKey: 'shortcuts.close' },
    ],
  });
  return groups;
}

export const SHORTCUT_GROUPS: readonly SheetGroup[] = shortcutGroups();

/** Groups whose items match the query by translated label or by key caps; empty groups dropped. */
export function filterSheet(groups: readonly SheetGroup[], query: string, label: (key: string) => string): SheetGroup[] {
  const q = query.trim().toLowerCase();
  if (q === '') return [...groups];
  return groups
    .map((g) => ({ ...g, items: g.items.filter((it) => label(it.labelKey).toLowerCase().includes(q) || it.keys.join(' ').toLowerCase().includes(q)) }))
    .filter((g) => g.items.length > 0);
}
