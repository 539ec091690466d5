// The list of recently opened repositories, most recent first.
import { readStored, writeStored } from './storage';

export interface RecentRepo {
  path: string;
  name: string;
  openedAt: number;
}

export const RECENTS_KEY = 'tarnvik.recents';
export const MAX_RECENTS = 8;

export function repoName(path: string): string {
  const trimmed = path.replace(/[/\\]+$/, '');
  const last = trimmed.split(/[/\\]/).pop() ?? '';
  return last === '' ? path : last;
}

function parseRecents(text: string): RecentRepo[] {
  try {
    const v: unknown = JSON.parse(text);
    if (!Array.isArray(v)) return [];
    return v.filter(
      (e): e is RecentRepo => e !== null && typeof e === 'object' && typeof (e as RecentRepo).path === 'string',
    );
  } catch {
    return [];
  }
}

export function loadRecents(): RecentRepo[] {
  return readStored(RECENTS_KEY, [], parseRecents);
}

export function addRecent(path: string): RecentRepo[] {
  const list = [
    { path, name: repoName(path), openedAt: Date.now() },
    ...loadRecents().filter((r) => r.path !== path),
  ].slice(0, MAX_RECENTS);
  writeStored(RECENTS_KEY, JSON.stringify(list));
  return list;
}

export function removeRecent(path: string): RecentRepo[] {
  const list = loadRecents().filter((r) => r.path !== path);
  writeStored(RECENTS_KEY, JSON.stringify(list));
  return list;
}
