// Comment threads of a change set: replies joined to their roots, threads filed by file, side and line,
// the anchor a new comment takes, and the cyclic step of the comment navigator.
import type { DiffLine, InlineComment } from '../../api/records';

export interface Thread {
  root: InlineComment;
  replies: InlineComment[];
}

/** Actions on comments handed to the diff; the conversation panel also takes onOpenFile. */
export interface CommentActions {
  index: ThreadIndex;
  canWrite: boolean;
  onAdd: (file: string, side: 'old' | 'new', line: number, body: string) => void;
  onReply: (commentId: number, body: string) => void;
  onResolve: (commentId: number, resolved: boolean) => void;
}

const byTime = (a: InlineComment, b: InlineComment) => a.createdAt.localeCompare(b.createdAt);

/** A reply whose parent is missing stands as a thread of its own. */
export function buildThreads(comments: readonly InlineComment[]): Thread[] {
  const ids = new Set(comments.map((c) => c.id));
  const roots = comments.filter((c) => c.parentId === null || !ids.has(c.parentId)).sort(byTime);
  const replies = new Map<number, InlineComment[]>();
  for (const c of comments)
    if (c.parentId !== null && ids.has(c.parentId)) replies.set(c.parentId, [...(replies.get(c.parentId) ?? []), c]);
  return roots.map((root) => ({ root, replies: (replies.get(root.id) ?? []).sort(byTime) }));
}

export type ThreadIndex = ReadonlyMap<string, Thread[]>;
const key = (file: string, side: 'old' | 'new', line: number) => `${file}\0${side}\0${line}`;

export function buildThreadIndex(threads: readonly Thread[]): ThreadIndex {
  const out = new Map<string, Thread[]>();
  for (const t of threads) {
    const k = key(t.root.file, t.root.side === 'old' ? 'old' : 'new', t.root.line);
    out.set(k, [...(out.get(k) ?? []), t]);
  }
  return out;
}

/** New-side threads of the line, then old-side ones: a context line can show both. */
export function threadsAtLine(index: ThreadIndex, file: string, line: DiffLine): Thread[] {
  return [
    ...(line.newLineno !== null ? index.get(key(file, 'new', line.newLineno)) ?? [] : []),
    ...(line.oldLineno !== null ? index.get(key(file, 'old', line.oldLineno)) ?? [] : []),
  ];
}

export function threadsAtSide(index: ThreadIndex, file: string, side: 'old' | 'new', no: number | null): Thread[] {
  return no === null ? [] : index.get(key(file, side, no)) ?? [];
}

export function commentAnchor(line: DiffLine): { side: 'old' | 'new'; line: number } | null {
  if (line.newLineno !== null) return { side: 'new', line: line.newLineno };
  if (line.oldLineno !== null) return { side: 'old', line: line.oldLineno };
  return null;
}

/** The navigator's next position among n commented rows; -1 is before the first. */
export function stepComment(position: number, step: number, n: number): number {
  if (n === 0) return -1;
  if (position < 0) return step > 0 ? 0 : n - 1;
  return (((position + step) % n) + n) % n;
}

/** The first non-blank line, trimmed, cut to 80 characters. */
export function firstLine(text: string): string {
  const l = text.split('\n').map((s) => s.trim()).find((s) => s !== '') ?? '';
  return l.length > 80 ? `${l.slice(0, 80)}…` : l;
}
