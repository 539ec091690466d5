// Small page functions several views share.
import type { Commit, Signature } from '../api/records';

export { EMPTY_FILTER, filterIsEmpty } from '../api/operations';

export const DEMO_REPO_PATH = '~/demo/tarnvik';

export function committerOrAuthor(c: Pick<Commit, 'author' | 'committer'>): Signature {
  return c.committer ?? c.author;
}

export function isCleanOrUnknown(state: string): boolean {
  return state === 'clean' || state === 'unknown';
}

export function baseName(path: string): string {
  const trimmed = path.replace(/[/\\]+$/, '');
  const cut = Math.max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\'));
  const name = trimmed.slice(cut + 1);
  return name === '' ? path : name;
}

export function relativeTo(root: string, path: string): string {
  const r = root.replace(/[/\\]+$/, '');
  if (path.length > r.length && path.startsWith(r) && (path[r.length] === '/' || path[r.length] === '\\')) {
    return path.slice(r.length).replace(/^[/\\]+/, '');
  }
  return path;
}
