import { describe, expect, it } from 'vitest';
import type { ConflictFile, HunkResolution } from '../../api/records';
import {
  alignLines, buildResolvedText, conflictsOf, deltaAgainstBase, fileReady, lineKey, nextOpenAfter, resolutionStatus,
  suggestionOrigin, takeSelection, textFromSuggestions, type Conflict,
} from './rules';
import { wordDiff } from '../diff/rules';

const conflict = (theirs: string[], ours: string[], base?: string[]): Conflict => ({
  kind: 'conflict', theirs, ours, base, ours_label: 'HEAD', theirs_label: 'feature',
});
const file = (...segments: ConflictFile['segments']): ConflictFile => ({ path: 'a.txt', binary: false, resolved: false, segments });
const ctx = (...lines: string[]) => ({ kind: 'context' as const, lines });
const sugg = (index: number, code: string): HunkResolution => ({ index, code, rationale: '', confidence: 'high' });

describe('result text', () => {
  const f = file(ctx('top'), conflict(['a', 'b'], ['c']), ctx('mid'), conflict(['x'], ['y'], ['w']), ctx('end'));
  const [c0, c1] = conflictsOf(f);

  it('both reads incoming then current, and each region is recorded', () => {
    const built = buildResolvedText(f, new Map([[0, takeSelection(c0, 'both')], [1, takeSelection(c1, 'current')]]), new Map());
    expect(built.text).toBe('top\na\nb\nc\nmid\ny\nend\n');
    expect(built.regions).toEqual([{ start: 1, end: 4 }, { start: 5, end: 6 }]);
    expect(fileReady(f, new Map([[0, takeSelection(c0, 'both')], [1, takeSelection(c1, 'current')]]), new Map())).toBe(true);
  });

  it('an unresolved conflict stays in marker form with both labels and the base, and the file is not ready', () => {
    const sel = new Map([[0, takeSelection(c0, 'incoming')]]);
    expect(buildResolvedText(f, sel, new Map()).lines.slice(4)).toEqual([
      '<<<<<<< HEAD', 'y', '||||||| base', 'w', '=======', 'x', '>>>>>>> feature', 'end',
    ]);
    expect(fileReady(f, sel, new Map())).toBe(false);
  });

  it('a custom text replaces the conflict, dropping only one final empty piece; selected lines keep incoming, base, current order', () => {
    const sel = new Map([[1, new Set([lineKey('ours', 0), lineKey('base', 0), lineKey('theirs', 0)])]]);
    const built = buildResolvedText(f, sel, new Map([[0, 'one\n\n']]));
    expect(built.lines).toEqual(['top', 'one', '', 'mid', 'x', 'w', 'y', 'end']);
  });

  it('no lines at all give the empty text', () => {
    const g = file(conflict(['a'], ['b']));
    expect(buildResolvedText(g, new Map([[0, new Set<string>()]]), new Map([[0, '']])).text).toBe('');
  });
});

describe('status', () => {
  const c = conflict(['a', 'b'], ['c'], ['z']);
  const s = (...keys: string[]) => new Set(keys);
  it.each([
    ['nothing', undefined, undefined, 'unresolved'],
    ['incoming', s('theirs:0', 'theirs:1'), undefined, 'incoming'],
    ['current', s('ours:0'), undefined, 'current'],
    ['both', s('theirs:0', 'theirs:1', 'ours:0'), undefined, 'both'],
    ['one incoming line unticked', s('theirs:0'), undefined, 'partial'],
    ['a base line', s('theirs:0', 'theirs:1', 'base:0'), undefined, 'partial'],
    ['the suggestion accepted', undefined, 'merged\n', 'ai'],
    ['a hand edit', s('ours:0'), 'mine\n', 'edited'],
  ] as const)('%s', (_name, sel, custom, want) => {
    expect(resolutionStatus(c, sel, custom, sugg(0, 'merged\n'))).toBe(want);
  });

  it('an empty side counts as wholly taken', () => {
    const gone = conflict([], ['c']);
    expect(resolutionStatus(gone, s('ours:0'), undefined, undefined)).toBe('both');
    expect(resolutionStatus(conflict(['a'], []), s('theirs:0'), undefined, undefined)).toBe('both');
  });

  it('the next open conflict skips the ones already chosen', () => {
    const sel = new Map([[1, s('ours:0')]]);
    expect(nextOpenAfter(0, 4, sel, new Map([[2, 'x']]))).toBe(3);
    expect(nextOpenAfter(3, 4, sel, new Map())).toBeNull();
  });
});

describe('side alignment', () => {
  it('pairs equal lines, then runs of incoming-only with the current-only run after them', () => {
    expect(alignLines(['a', 'x1', 'x2', 'b'], ['a', 'y1', 'b', 'c'])).toEqual([
      { theirs: 0, ours: 0, same: true },
      { theirs: 1, ours: 2 - 1, same: false },
      { theirs: 2, ours: null, same: false },
      { theirs: 3, ours: 2, same: true },
      { theirs: null, ours: 3, same: false },
    ]);
  });

  it('two sides of 600 lines are not aligned: every row differs', () => {
    const side = Array.from({ length: 600 }, (_, i) => `line ${i}`);
    const rows = alignLines(side, side);
    expect(rows).toHaveLength(1200);
    expect(rows.every((r) => !r.same && (r.theirs === null) !== (r.ours === null))).toBe(true);
  });

  it('word diff marks the changed words and declines lines with nothing in common', () => {
    const d = wordDiff('const a = 1;', 'const b = 1;')!;
    expect(d.old.filter((x) => x.changed).map((x) => x.text)).toEqual(['a']);
    expect(d.new.filter((x) => x.changed).map((x) => x.text)).toEqual(['b']);
    expect(wordDiff('alpha', 'omega')).toBeNull();
  });

  it('deltas against the base', () => {
    expect(deltaAgainstBase(['a'], [])).toEqual({ kind: 'removed' });
    expect(deltaAgainstBase(['a', 'b'], ['a', 'b'])).toEqual({ kind: 'same' });
    expect(deltaAgainstBase(['a', 'b'], ['a', 'c', 'd'])).toEqual({ kind: 'changed', n: 2 });
  });
});

describe('AI answers', () => {
  const f = file(ctx('top'), conflict(['a'], ['b']), conflict(['c'], ['d']));
  it('builds the file from every suggestion, one trailing newline dropped from each', () => {
    expect(textFromSuggestions(f, [sugg(1, 'd\n'), sugg(0, 'a\nb\n')])).toBe('top\na\nb\nd\n');
  });
  it('a missing suggestion leaves the file unwritten', () => {
    expect(textFromSuggestions(f, [sugg(0, 'a')])).toBeNull();
  });
  it('marks each suggested line by where it came from', () => {
    const c = conflict(['a', 'shared'], ['b', 'shared']);
    expect(['a', 'b', 'shared', 'new'].map((l) => suggestionOrigin(l, c))).toEqual(['incoming', 'current', 'both', 'model']);
  });
});
