// Pure rules of the commit detail: its time line, the author's initials and the message body.
import type { Commit, FileStat, Oid } from '../../api/records';

const two = (n: number) => String(n).padStart(2, '0');

/** "1970-01-01 05:30 UTC+05:30": the commit's own wall time and offset. */
export function formatCommitTime(time: number, offsetMinutes: number): string {
  const d = new Date((time + offsetMinutes * 60) * 1000);
  const abs = Math.abs(offsetMinutes);
  return (
    `${String(d.getUTCFullYear()).padStart(4, '0')}-${two(d.getUTCMonth() + 1)}-${two(d.getUTCDate())} ` +
    `${two(d.getUTCHours())}:${two(d.getUTCMinutes())} UTC${offsetMinutes >= 0 ? '+' : '-'}${two(Math.floor(abs / 60))}:${two(abs % 60)}`
  );
}

/** First letter of the first and of the last word, upper case; "?" for an empty name. */
export function authorInitials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return '?';
  const first = Array.from(words[0])[0];
  const last = words.length > 1 ? Array.from(words[words.length - 1])[0] : '';
  return (first + last).toUpperCase();
}

/** Everything after the first line, trimmed. */
export function messageBody(message: string): string {
  const nl = message.indexOf('\n');
  return nl < 0 ? '' : message.slice(nl + 1).trim();
}

/** The first loaded commit that lists this one among its parents. */
export function childOf(commits: readonly Commit[], oid: Oid): Oid | null {
  return commits.find((c) => c.parents.includes(oid))?.oid ?? null;
}

export function committerDiffers(c: Commit): boolean {
  return !!c.committer && (c.committer.name !== c.author.name || c.committer.email !== c.author.email);
}

/**
 * The statistics answer as the detail keeps it. An answer without a file list (empty, or cut short) shows
 * the commit with no files rather than failing the render; a base that is not text loads no diffs.
 */
export function statsOfAnswer(r: unknown): { stats: FileStat[]; base: string | null } {
  const a = (r ?? {}) as { files?: unknown; base?: unknown };
  return { stats: Array.isArray(a.files) ? (a.files as FileStat[]) : [], base: typeof a.base === 'string' ? a.base : null };
}
