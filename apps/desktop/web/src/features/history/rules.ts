// Rules of the history view that need no page: the search index, the sync state of the branch and
// the filter's criteria and summary.
import type { Commit, HistoryFilter, RepoRef } from '../../api/records';
import { translate } from '../../i18n/i18n';

/** One lower-cased text per commit: summary, author, e-mail, id, then each ref's name and last part. */
export function searchIndex(commits: Commit[], refs: RepoRef[]): Map<string, string> {
  const byTarget = new Map<string, string[]>();
  for (const r of refs) {
    if (r.kind === 'head') continue;
    const parts = byTarget.get(r.target) ?? [];
    parts.push(r.name, r.name.slice(r.name.lastIndexOf('/') + 1));
    byTarget.set(r.target, parts);
  }
  const index = new Map<string, string>();
  for (const c of commits) {
    index.set(c.oid, [c.summary, c.author.name, c.author.email, c.oid, ...(byTarget.get(c.oid) ?? [])].join('\n').toLowerCase());
  }
  return index;
}

/** Matching ids in layout order, or null when no search runs. */
export function searchMatches(order: string[], index: Map<string, string>, query: string): string[] | null {
  const q = query.trim().toLowerCase();
  if (!q) return null;
  return order.filter((oid) => index.get(oid)?.includes(q));
}

export const wrapIndex = (i: number, n: number) => (n === 0 ? 0 : ((i % n) + n) % n);

export interface SyncState {
  push: 'publish' | 'ahead' | 'clean';
  pull: 'behind' | 'clean';
}

export function syncState(s: { upstream: string | null; ahead: number; behind: number }): SyncState {
  return {
    push: !s.upstream ? 'publish' : s.ahead > 0 ? 'ahead' : 'clean',
    pull: s.upstream && s.behind > 0 ? 'behind' : 'clean',
  };
}

export const EMPTY_FILTER: HistoryFilter = { author: '', grep: '', path: '', since: '', until: '' };
export const DATE_PRESETS = [7, 30, 90] as const;
export const presetText = (days: number) => `${days} days ago`;

const blank = (s: string) => s.trim() === '';

export function criteriaCount(f: HistoryFilter): number {
  return [f.author, f.grep, f.path].filter((v) => !blank(v)).length + (blank(f.since) && blank(f.until) ? 0 : 1);
}

export type DateKind = { kind: 'any' } | { kind: 'preset'; days: number } | { kind: 'custom' };

export function dateKind(f: HistoryFilter): DateKind {
  if (blank(f.since) && blank(f.until)) return { kind: 'any' };
  if (blank(f.until)) {
    const days = DATE_PRESETS.find((d) => f.since === presetText(d));
    if (days !== undefined) return { kind: 'preset', days };
  }
  return { kind: 'custom' };
}

/** The summary parts of a non-empty filter, in display order. */
export function filterSummary(f: HistoryFilter): string[] {
  const parts: string[] = [];
  if (!blank(f.author)) parts.push(f.author.trim());
  if (!blank(f.grep)) parts.push(`“${f.grep.trim()}”`);
  if (!blank(f.path)) parts.push(f.path.trim());
  const d = dateKind(f);
  if (d.kind === 'preset') parts.push(translate('filter.lastDays', { n: d.days }));
  else if (d.kind === 'custom') {
    const a = f.since.trim();
    const b = f.until.trim();
    if (a && b) parts.push(translate('filter.between', { a, b }));
    else if (a) parts.push(translate('filter.afterDate', { d: a }));
    else parts.push(translate('filter.beforeDate', { d: b }));
  }
  return parts;
}

/** Initials for an author suggestion. */
export function initials(name: string): string {
  const parts = name.split(/[\s._-]+/).filter(Boolean);
  if (parts.length === 0) return '?';
  if (parts.length >= 2) return (Array.from(parts[0])[0] + Array.from(parts[parts.length - 1])[0]).toUpperCase();
  return Array.from(parts[0]).slice(0, 2).join('').toUpperCase();
}

export function authorSuggestions(commits: Commit[], locale: string): Array<{ name: string; count: number }> {
  const counts = new Map<string, number>();
  for (const c of commits) {
    const n = c.author.name.trim();
    if (n) counts.set(n, (counts.get(n) ?? 0) + 1);
  }
  const collator = new Intl.Collator(locale);
  return [...counts].map(([name, count]) => ({ name, count })).sort((a, b) => b.count - a.count || collator.compare(a.name, b.name));
}
