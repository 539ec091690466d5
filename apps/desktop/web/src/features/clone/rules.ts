// The clone wizard's rules, apart from React.

export type CloneTab = 'github' | 'gitlab' | 'halvane' | 'url';

export const CLONE_PROVIDERS: { id: Exclude<CloneTab, 'url'>; label: string; host: string; tokenPath: string }[] = [
  { id: 'github', label: 'clone.provider.github', host: 'github.com', tokenPath: '/settings/tokens/new?scopes=repo&description=Tarnvik' },
  { id: 'gitlab', label: 'clone.provider.gitlab', host: 'gitlab.com', tokenPath: '/-/user_settings/personal_access_tokens' },
  { id: 'halvane', label: 'clone.provider.halvane', host: 'halvane.brelloc.com', tokenPath: '/settings/tokens' },
];

/** The folder a clone of the address gets: one trailing ".git" off, then trailing slashes, then the last part. */
export function folderFromUrl(url: string): string {
  let t = url.trim();
  if (t.endsWith('.git')) t = t.slice(0, -4);
  t = t.replace(/\/+$/, '');
  const cut = Math.max(t.lastIndexOf('/'), t.lastIndexOf(':'));
  return t.slice(cut + 1);
}

/** The destination: the parent without trailing separators, "/", the folder name; empty while either is blank. */
export function destinationOf(parent: string, folder: string): string {
  const p = parent.trim().replace(/[/\\]+$/, '');
  const f = folder.trim();
  if (!parent.trim() || !f) return '';
  return `${p}/${f}`;
}

export function tokenPage(host: string, path: string): string {
  const h = host.trim().replace(/^https?:\/\//, '').replace(/\/+$/, '');
  return `https://${h}${path}`;
}

/** Repositories whose full name and description contain the search text (case-insensitive). */
export function filterRepos<T extends { fullName: string; description?: string | null }>(repos: T[], search: string): T[] {
  const q = search.trim().toLowerCase();
  if (!q) return repos;
  return repos.filter((r) => `${r.fullName} ${r.description ?? ''}`.toLowerCase().includes(q));
}
