// The conflict resolver's choices as plain data: which lines of which side are kept, the text that
// results, each conflict's status, and the alignment of the two sides for display.
import type { ConflictFile, ConflictSegment, HunkResolution } from '../../api/records';

export type Side = 'ours' | 'theirs' | 'base';
export type Take = 'incoming' | 'current' | 'both';
export type Conflict = Extract<ConflictSegment, { kind: 'conflict' }>;
export type Selections = ReadonlyMap<number, ReadonlySet<string>>;
export type Customs = ReadonlyMap<number, string>;
export type Suggestions = ReadonlyMap<number, HunkResolution>;
export type Status = 'unresolved' | 'incoming' | 'current' | 'both' | 'ai' | 'edited' | 'partial';

export const lineKey = (side: Side, i: number) => `${side}:${i}`;

/** The file's conflicts in file order; their positions are the numbers every choice is keyed by. */
export function conflictsOf(file: ConflictFile): Conflict[] {
  return file.segments.filter((s): s is Conflict => s.kind === 'conflict');
}

function keysOf(side: Side, lines: readonly string[] | undefined): string[] {
  return (lines ?? []).map((_, i) => lineKey(side, i));
}

/** The selection a take makes: incoming is every theirs line, current every ours line, both is both. */
export function takeSelection(c: Conflict, take: Take | 'base'): Set<string> {
  if (take === 'incoming') return new Set(keysOf('theirs', c.theirs));
  if (take === 'current') return new Set(keysOf('ours', c.ours));
  if (take === 'base') return new Set(keysOf('base', c.base));
  return new Set([...keysOf('theirs', c.theirs), ...keysOf('ours', c.ours)]);
}

export function resolutionStatus(c: Conflict, sel: ReadonlySet<string> | undefined, custom: string | undefined, suggestion: HunkResolution | undefined): Status {
  if (custom !== undefined) return suggestion && custom === suggestion.code ? 'ai' : 'edited';
  if (!sel || sel.size === 0) return 'unresolved';
  if ([...sel].some((k) => k.startsWith('base:'))) return 'partial';
  const all = (side: Side, lines: readonly string[]) => lines.every((_, i) => sel.has(lineKey(side, i)));
  const none = (side: Side, lines: readonly string[]) => lines.every((_, i) => !sel.has(lineKey(side, i)));
  const inAll = all('theirs', c.theirs);
  const curAll = all('ours', c.ours);
  if (inAll && curAll) return 'both';
  if (inAll && none('ours', c.ours)) return 'incoming';
  if (curAll && none('theirs', c.theirs)) return 'current';
  return 'partial';
}

export const isResolved = (n: number, sel: Selections, custom: Customs) => custom.has(n) || (sel.get(n)?.size ?? 0) > 0;

export function fileReady(file: ConflictFile, sel: Selections, custom: Customs): boolean {
  return conflictsOf(file).every((_, n) => isResolved(n, sel, custom));
}

/** A custom text as lines: split at newlines, one final empty piece dropped. */
export function splitCustom(text: string): string[] {
  const parts = text.split('\n');
  if (parts.length > 0 && parts[parts.length - 1] === '') parts.pop();
  return parts;
}

export interface Built {
  text: string;
  lines: string[];
  /** Each conflict's lines in the result: [start, end) by conflict number. */
  regions: { start: number; end: number }[];
}

export function markerLines(c: Conflict): string[] {
  return [
    `<<<<<<< ${c.ours_label}`,
    ...c.ours,
    ...(c.base ? ['||||||| base', ...c.base] : []),
    '=======',
    ...c.theirs,
    `>>>>>>> ${c.theirs_label}`,
  ];
}

export function conflictLines(c: Conflict, sel: ReadonlySet<string> | undefined, custom: string | undefined): string[] {
  if (custom !== undefined) return splitCustom(custom);
  if (!sel || sel.size === 0) return markerLines(c);
  const pick = (side: Side, lines: readonly string[] | undefined) => (lines ?? []).filter((_, i) => sel.has(lineKey(side, i)));
  // Incoming first, then base, then current: "both" reads incoming then current.
  return [...pick('theirs', c.theirs), ...pick('base', c.base), ...pick('ours', c.ours)];
}

export function buildResolvedText(file: ConflictFile, sel: Selections, custom: Customs): Built {
  const lines: string[] = [];
  const regions: Built['regions'] = [];
  let n = 0;
  for (const s of file.segments) {
    if (s.kind === 'context') {
      lines.push(...s.lines);
      continue;
    }
    const start = lines.length;
    lines.push(...conflictLines(s, sel.get(n), custom.get(n)));
    regions.push({ start, end: lines.length });
    n += 1;
  }
  return { text: lines.length ? `${lines.join('\n')}\n` : '', lines, regions };
}

/** The first conflict after `from` that had neither a custom text nor a selection before a change. */
export function nextOpenAfter(from: number, count: number, sel: Selections, custom: Customs): number | null {
  for (let n = from + 1; n < count; n += 1) if (!isResolved(n, sel, custom)) return n;
  return null;
}

export type Row = { theirs: number | null; ours: number | null; same: boolean };

const ALIGN_LIMIT = 250_000;

/** Pairs the incoming and current lines for side-by-side display. */
export function alignLines(theirs: readonly string[], ours: readonly string[]): Row[] {
  if (theirs.length * ours.length > ALIGN_LIMIT) {
    return [...theirs.map((_, i) => ({ theirs: i, ours: null, same: false })), ...ours.map((_, j) => ({ theirs: null, ours: j, same: false }))];
  }
  const a = theirs.length;
  const b = ours.length;
  // lcs[i][j]: the longest common run of theirs[i..] and ours[j..]
  const lcs = Array.from({ length: a + 1 }, () => new Uint32Array(b + 1));
  for (let i = a - 1; i >= 0; i -= 1) {
    for (let j = b - 1; j >= 0; j -= 1) {
      lcs[i][j] = theirs[i] === ours[j] ? lcs[i + 1][j + 1] + 1 : Math.max(lcs[i + 1][j], lcs[i][j + 1]);
    }
  }
  const rows: Row[] = [];
  let onlyT: number[] = [];
  let onlyO: number[] = [];
  const flush = () => {
    const k = Math.max(onlyT.length, onlyO.length);
    for (let x = 0; x < k; x += 1) rows.push({ theirs: onlyT[x] ?? null, ours: onlyO[x] ?? null, same: false });
    onlyT = [];
    onlyO = [];
  };
  let i = 0;
  let j = 0;
  while (i < a || j < b) {
    if (i < a && j < b && theirs[i] === ours[j]) {
      flush();
      rows.push({ theirs: i, ours: j, same: true });
      i += 1;
      j += 1;
    } else if (j >= b || (i < a && lcs[i + 1][j] >= lcs[i][j + 1])) {
      // a run of current-only lines that came first closes before incoming lines start again
      if (onlyO.length) flush();
      onlyT.push(i);
      i += 1;
    } else {
      onlyO.push(j);
      j += 1;
    }
  }
  flush();
  return rows;
}

export type Delta = { kind: 'removed' } | { kind: 'same' } | { kind: 'changed'; n: number };

/** A side against the base: removed, unchanged, or the rows of their alignment that differ. */
export function deltaAgainstBase(base: readonly string[], side: readonly string[]): Delta {
  if (side.length === 0 && base.length > 0) return { kind: 'removed' };
  const n = alignLines(base, side).filter((r) => !r.same).length;
  return n === 0 ? { kind: 'same' } : { kind: 'changed', n };
}

export type Origin = 'incoming' | 'current' | 'both' | 'model';

export function suggestionOrigin(line: string, c: Conflict): Origin {
  const t = c.theirs.includes(line);
  const o = c.ours.includes(line);
  return t && o ? 'both' : t ? 'incoming' : o ? 'current' : 'model';
}

/** The whole file from one AI answer, or null when any conflict has no suggestion. */
export function textFromSuggestions(file: ConflictFile, items: readonly HunkResolution[]): string | null {
  const byIndex = new Map(items.map((s) => [s.index, s]));
  const lines: string[] = [];
  let n = 0;
  for (const s of file.segments) {
    if (s.kind === 'context') {
      lines.push(...s.lines);
      continue;
    }
    const hit = byIndex.get(n);
    if (!hit) return null;
    const code = hit.code.endsWith('\n') ? hit.code.slice(0, -1) : hit.code;
    lines.push(...code.split('\n'));
    n += 1;
  }
  return lines.length ? `${lines.join('\n')}\n` : '';
}

/** The folder part and the name of a path. */
export function splitPath(path: string): [string, string] {
  const at = path.lastIndexOf('/');
  return at < 0 ? ['', path] : [path.slice(0, at + 1), path.slice(at + 1)];
}
