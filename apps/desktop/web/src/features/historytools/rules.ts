// Shaping of blame and insights data for drawing: heat, runs and row offsets; bar heights and badges.
import type { ActivityBucket, BlameLine, Contributor } from '../../api/records';

export const UNCOMMITTED = /^0+$/;
export const RUN_START_H = 32;
export const ROW_H = 26;

/** Age as heat between 0 (oldest) and 1 (newest); lines without a time are ignored, all 0.5 when none has one. */
export function blameHeat(lines: readonly BlameLine[]): (t: number) => number {
  const times = lines.map((l) => l.authorTime).filter((t) => t > 0);
  if (times.length === 0) return () => 0.5;
  let min = Infinity;
  let max = -Infinity;
  for (const t of times) {
    if (t < min) min = t;
    if (t > max) max = t;
  }
  return (t) => (max === min ? 1 : (t - min) / (max - min));
}

/** Which lines start a run of one commit, each row's height, and the rows' top offsets (one more than rows). */
export function blameRows(lines: readonly BlameLine[]): { starts: boolean[]; heights: number[]; tops: Float64Array } {
  const starts = lines.map((l, i) => i === 0 || l.oid !== lines[i - 1].oid);
  const heights = lines.map((l, i) => (starts[i] && !UNCOMMITTED.test(l.oid) ? RUN_START_H : ROW_H));
  const tops = new Float64Array(lines.length + 1);
  for (let i = 0; i < lines.length; i += 1) tops[i + 1] = tops[i] + heights[i];
  return { starts, heights, tops };
}

/** Bar heights in percent of the tallest bucket, never below 3 so every bucket shows. */
export function activityBars(buckets: readonly ActivityBucket[]): { start: number; commits: number; height: number; empty: boolean }[] {
  const top = Math.max(1, ...buckets.map((b) => b.commits));
  return buckets.map((b) => ({ start: b.start, commits: b.commits, height: Math.max(3, (b.commits / top) * 100), empty: b.commits === 0 }));
}

export function contributorBars(list: readonly Contributor[]): { c: Contributor; width: number }[] {
  const top = Math.max(1, ...list.map((c) => c.commits));
  return list.map((c) => ({ c, width: (c.commits / top) * 100 }));
}

/** First letter of the first word and, with several words, of the last; "?" for no name. */
export function initials(name: string): string {
  const words = name.trim().split(/\s+/u).filter(Boolean);
  if (words.length === 0) return '?';
  const first = [...words[0]][0];
  const last = words.length > 1 ? [...words[words.length - 1]][0] : '';
  return (first + last).toUpperCase();
}

export interface RefOption {
  name: string;
  kind: string;
}

const RANK: Record<string, number> = { local_branch: 0, head: 0, remote_branch: 1, tag: 2 };

/** Pickers' order: local branches, remote branches, tags; the current branch first within its group. */
export function orderRefs(refs: readonly RefOption[], current: string): RefOption[] {
  return [...refs].sort((a, b) => {
    const ra = RANK[a.kind] ?? 3;
    const rb = RANK[b.kind] ?? 3;
    if (ra !== rb) return ra - rb;
    if ((a.name === current) !== (b.name === current)) return a.name === current ? -1 : 1;
    return a.name.localeCompare(b.name);
  });
}

/** The first pair a compare opens on: the head's fork base when it is a known ref, the head never the base. */
export function startPair(defaultBase: string, defaultHead: string, forkBase: string | null, names: readonly string[]): { base: string; head: string } {
  const base = forkBase && forkBase !== defaultHead && names.includes(forkBase) ? forkBase : defaultBase;
  const head = defaultHead !== base ? defaultHead : names.find((n) => n !== base) ?? defaultHead;
  return { base, head };
}

/** A folder path for the flat file list: whole up to 44 characters, else its tail after "…/". */
export function shortFolder(folder: string): string {
  if (folder.length <= 44) return folder;
  let tail = folder.slice(-44);
  const cut = tail.indexOf('/');
  if (cut >= 0 && cut < 13) tail = tail.slice(cut + 1);
  return `…/${tail}`;
}
