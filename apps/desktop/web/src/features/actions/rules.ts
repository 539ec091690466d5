// Pure rules of the git actions: trunk names, blocks by local changes, force-push plans and authors,
// and the undo stack's bound.
import type { Commit, ForcePushPlan, MergeOutcome, RebaseOutcome, RecoveryPoint } from '../../api/records';

const TRUNK_RANKS: Record<string, number> = { main: 0, master: 0, develop: 1, development: 1, trunk: 2 };
export const DEFAULT_TRUNK_REMOTES = ['origin', 'upstream'];

export function trunkRank(name: string): number | undefined {
  const r = TRUNK_RANKS[name.toLowerCase()];
  return r;
}

export function isTrunkLike(name: string, remotes: readonly string[] = DEFAULT_TRUNK_REMOTES): boolean {
  if (trunkRank(name) !== undefined) return true;
  const parts = name.split('/');
  return parts.length === 2 && remotes.includes(parts[0]) && trunkRank(parts[1]) !== undefined;
}

export function pickTrunk(names: readonly string[], preferred: string | null | undefined, remotes: readonly string[] = DEFAULT_TRUNK_REMOTES): string | null {
  if (preferred) {
    if (names.includes(preferred)) return preferred;
    if (names.includes(`origin/${preferred}`)) return `origin/${preferred}`;
  }
  const rankOf = (n: string) => trunkRank(n.slice(n.lastIndexOf('/') + 1)) ?? 99;
  const candidates = names
    .map((n, i) => ({ n, i }))
    .filter(({ n }) => isTrunkLike(n, remotes))
    .sort((a, b) => rankOf(a.n) - rankOf(b.n) || Number(a.n.includes('/')) - Number(b.n.includes('/')) || a.i - b.i);
  return candidates.length ? candidates[0].n : null;
}

/** Git's refusal because local changes would be overwritten, with the files it named. */
export function localChangesBlock(message: string): { files: string[] } | null {
  if (!/would be overwritten by (checkout|merge)|commit your changes or stash/i.test(message)) return null;
  const files = message
    .split('\n')
    .map((l) => l.replace(/\r$/, ''))
    .filter((l) => l.startsWith('\t'))
    .map((l) => l.trim())
    .filter((l) => l !== '');
  return { files };
}

export function isReviewPlan(plan: Pick<ForcePushPlan, 'remoteOid' | 'replacedTotal'>): boolean {
  return plan.remoteOid !== null && plan.remoteOid !== undefined && plan.replacedTotal !== 0;
}

/** Authors of replaced commits other than the user, by trimmed lower-cased e-mail, in order. */
export function otherAuthors(replaced: readonly Commit[], selfEmail: string | null): string[] {
  if (!selfEmail) return [];
  const self = selfEmail.trim().toLowerCase();
  const seen = new Set<string>();
  const names: string[] = [];
  for (const c of replaced) {
    const email = (c.author.email ?? '').trim().toLowerCase();
    if (email === self || seen.has(email)) continue;
    seen.add(email);
    names.push(c.author.name || c.author.email);
  }
  return names;
}

export function isTrunkBranch(branch: string, trunks: readonly (string | null | undefined)[]): boolean {
  return branch === 'main' || branch === 'master' || trunks.some((t) => !!t && t === branch);
}

/** Branch names typed for a new branch: white space becomes "_", anything outside the safe set goes. */
export function cleanBranchName(text: string): string {
  return text.replace(/\s/g, '_').replace(/[^A-Za-z0-9._/-]/g, '');
}

export function pushBounded<T>(stack: readonly T[], entry: T, max = 20): T[] {
  return [...stack, entry].slice(-max);
}

/** Files that stopped a merge, rebase, cherry-pick or pull; null when it went through. */
export function conflictFiles(outcome: MergeOutcome | RebaseOutcome | null | undefined): string[] | null {
  return outcome && outcome.kind === 'conflicts' ? outcome.files : null;
}

/** The display label of an undo entry: its catalogue text when the catalogue has the key. */
export function entryLabel(p: RecoveryPoint, has: (k: string) => boolean, tr: (k: string, a?: Record<string, string>) => string): string {
  return p.key && has(p.key) ? tr(p.key, p.args) : p.label;
}

/** Removes an undo entry: the last element when it is that entry, else every element equal to it. */
export function withoutEntry(stack: readonly RecoveryPoint[], entry: RecoveryPoint): RecoveryPoint[] {
  if (stack.length && stack[stack.length - 1] === entry) return stack.slice(0, -1);
  const same = JSON.stringify(entry);
  return stack.filter((p) => p !== entry && JSON.stringify(p) !== same);
}
