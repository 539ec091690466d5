// History-rewriting choices as plain data: which commits a rebase may edit, the plan editor's rules,
// the undo-commits selection and branch name checks.
import type { Commit, Oid, RebasePlan, RecoveryPoint } from '../../api/records';

export type RebaseAction = 'pick' | 'reword' | 'fixup' | 'squash' | 'drop';
export const REBASE_ACTIONS: readonly RebaseAction[] = ['pick', 'reword', 'fixup', 'squash', 'drop'];

export interface RebaseRange {
  /** newest first */
  commits: Commit[];
  onto: Oid;
}

const FROM_TOP_MAX = 10;
const ABOVE_MAX = 50;

const NEAR = 64;
const byOidCache = new WeakMap<readonly Commit[], Map<Oid, Commit>>();

/**
 * Commits by id for the short walks below. The graph lists HEAD near the top and a parent a few rows
 * below its child, so a walk looks there first, then through the whole list; past a few such misses a
 * map of the list (built once per list) answers. The palette asks on every render, and building a map
 * of a 100,000-commit history each time cost more than the history's first paint.
 */
function commitFinder(commits: readonly Commit[]) {
  const at = new Map<Commit, number>();
  let misses = 0;
  const found = (i: number) => {
    at.set(commits[i], i);
    return commits[i];
  };
  return {
    /** The commit with this id; `after` (a commit of the list) is where the search starts. */
    get(oid: Oid, after?: Commit): Commit | undefined {
      const from = after ? (at.get(after) ?? -1) + 1 : 0;
      const near = Math.min(commits.length, from + NEAR);
      for (let i = from; i < near; i++) if (commits[i].oid === oid) return found(i);
      if (++misses <= 3) {
        for (let i = near; i < commits.length; i++) if (commits[i].oid === oid) return found(i);
        for (let i = 0; i < from; i++) if (commits[i].oid === oid) return found(i);
        return undefined;
      }
      let m = byOidCache.get(commits);
      if (!m) byOidCache.set(commits, (m = new Map(commits.map((c) => [c.oid, c]))));
      return m.get(oid);
    },
  };
}

/**
 * The commits a rebase from the toolbar edits: HEAD's own first-parent chain (never another branch's
 * tip that happens to head the graph), up to 10, stopping at a merge, the root or the end of what is loaded.
 */
export function rebaseRangeFromHead(commits: readonly Commit[], head: Oid | null | undefined): RebaseRange | null {
  if (!head || commits.length < 2) return null;
  const byOid = commitFinder(commits);
  const taken: Commit[] = [];
  let c = byOid.get(head);
  while (c && taken.length < FROM_TOP_MAX && c.parents.length === 1) {
    taken.push(c);
    const parent = c.parents[0];
    const next = byOid.get(parent, c);
    if (!next) return { commits: taken, onto: parent };
    c = next;
  }
  if (taken.length < 2) return null;
  return { commits: taken, onto: taken[taken.length - 1].parents[0] };
}

/** The commits of HEAD's first-parent chain above the chosen one, which becomes the base. */
export function rebaseRangeAbove(commits: readonly Commit[], head: Oid | null | undefined, oid: Oid): RebaseRange | null {
  if (!head) return null;
  const byOid = commitFinder(commits);
  const taken: Commit[] = [];
  let c = byOid.get(head);
  while (c) {
    if (c.oid === oid) return taken.length ? { commits: taken, onto: oid } : null;
    if (c.parents.length !== 1) return null;
    taken.push(c);
    if (taken.length > ABOVE_MAX) return null;
    c = byOid.get(c.parents[0], c);
  }
  return null;
}

export interface PlanRow {
  oid: Oid;
  summary: string;
  action: RebaseAction;
  newMessage: string;
}

/** Editor rows: oldest at the top, every commit picked with its summary as the message. */
export function initialRows(range: RebaseRange): PlanRow[] {
  return [...range.commits].reverse().map((c) => ({ oid: c.oid, summary: c.summary, action: 'pick', newMessage: c.summary }));
}

export function moveRow<T>(rows: readonly T[], from: number, to: number): T[] {
  if (from === to || to < 0 || to >= rows.length || from < 0 || from >= rows.length) return [...rows];
  const next = [...rows];
  const [row] = next.splice(from, 1);
  next.splice(to, 0, row);
  return next;
}

/** The catalogue key of the first reason the plan cannot run, or null when it can. */
export function planError(rows: readonly PlanRow[], initial: readonly PlanRow[]): string | null {
  let kept = false;
  for (const r of rows) {
    if ((r.action === 'fixup' || r.action === 'squash') && !kept) return 'rebase.err.leadingFixup';
    if (r.action === 'reword' && r.newMessage.trim() === '') return 'rebase.err.emptyReword';
    if (r.action === 'squash' && r.newMessage.trim() === '') return 'rebase.err.emptySquash';
    if (r.action !== 'drop') kept = true;
  }
  if (rows.every((r) => r.action === 'drop')) return 'rebase.err.allDropped';
  const changed = rows.some((r, i) => r.oid !== initial[i]?.oid || r.action !== 'pick');
  return changed ? null : 'rebase.err.noChange';
}

export function planOf(rows: readonly PlanRow[], onto: Oid): RebasePlan {
  return {
    onto,
    steps: rows.map((r) => ({ oid: r.oid, action: r.action, newMessage: r.action === 'reword' || r.action === 'squash' ? r.newMessage : null })),
  } as RebasePlan;
}

/** Commits a plan leaves: every row but drops, fixups and squashes (they fold into the one above). */
export const resultingCount = (rows: readonly PlanRow[]) => rows.filter((r) => r.action !== 'drop' && r.action !== 'fixup' && r.action !== 'squash').length;
/** Commits a plan rewrites, for the success text: every row that is kept in some form. */
export const rebasedCount = (steps: readonly { action: string }[]) => steps.filter((s) => s.action !== 'drop').length;

export function actionCounts(rows: readonly PlanRow[]): [RebaseAction, number][] {
  return REBASE_ACTIONS.map((a) => [a, rows.filter((r) => r.action === a).length] as [RebaseAction, number]).filter(([, n]) => n > 0);
}

/** The undo point of a completed rebase: HEAD goes back to where it was, the rewritten commits dropped. */
export function rebaseUndoPoint(label: string, headBefore: Oid): RecoveryPoint {
  return { label, action: { kind: 'restoreHead', oid: headBefore, keep_changes: false }, undoable: true } as unknown as RecoveryPoint;
}

/** The catalogue key of what is wrong with a new branch name, or null. */
export function validateBranchName(text: string, oldName: string, others: readonly string[]): string | null {
  const t = text.trim();
  if (t === '') return 'rename.errEmpty';
  if (t === oldName) return 'rename.errSame';
  if (/[\s~^:?*[\\]/u.test(t)) return 'rename.errChars';
  if (t.startsWith('/') || t.endsWith('/') || t.includes('//') || t.startsWith('.') || t.endsWith('.') || t.includes('..') || t.includes('@{') || /\.lock(\/|$)/u.test(t)) {
    return 'rename.errShape';
  }
  if (t === '@') return 'rename.errShape';
  if (others.includes(t)) return 'rename.errTaken';
  return null;
}

export interface UncommitRow {
  commit: Commit;
  fromBase: boolean;
  pushed: boolean;
  selectable: boolean;
}

/** Badges of the undo-commits list: from the base branch (when known), else pushed past the ahead count. */
export function uncommitRows(
  commits: readonly Commit[],
  own: { base: string; oids: ReadonlySet<Oid> } | null,
  upstream: string | null | undefined,
  ahead: number | null | undefined,
): UncommitRow[] {
  return commits.map((commit, k) => {
    const fromBase = !!own && own.oids.size > 0 && !own.oids.has(commit.oid);
    const pushed = !!upstream && k >= (ahead ?? 0);
    return { commit, fromBase, pushed, selectable: commit.parents.length > 0 };
  });
}

/** Where undoing the newest `count` commits leaves the branch: the first parent of the oldest one. */
export function uncommitTarget(commits: readonly Commit[], count: number): Oid | null {
  const oldest = commits[count - 1];
  return oldest?.parents[0] ?? null;
}
