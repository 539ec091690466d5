import { describe, expect, it } from 'vitest';
import type { DiffLine, FileDiff, FileStatus, Hunk } from '../../api/records';
import { splitRows } from '../diff/rules';
import { clickLine, hunkCheckState, mapToHunks, rowBadge, splitIndex, stagedList, unstagedList, viewerIndex, viewerItems } from './rules';

const F = (path: string, index: FileStatus['index'], worktree: FileStatus['worktree']): FileStatus => ({ path, origPath: null, index, worktree });
const L = (kind: DiffLine['kind'], content: string, o: number | null, n: number | null): DiffLine => ({ kind, content, oldLineno: o, newLineno: n });

describe('file lists', () => {
  it('a partly staged file is in both lists; untracked only unstaged; badges follow each side', () => {
    const files = [F('both', 'modified', 'modified'), F('new', 'untracked', 'untracked'), F('idx', 'added', 'unmodified'), F('c', 'unmerged', 'unmerged')];
    expect(unstagedList(files).map((f) => f.path)).toEqual(['both', 'new', 'c']);
    expect(stagedList(files).map((f) => f.path)).toEqual(['both', 'idx', 'c']);
    expect([rowBadge(files[1], false), rowBadge(files[2], true), rowBadge(files[2], false), rowBadge(files[3], true)]).toEqual(['untracked', 'added', null, 'conflicted']);
  });
});

describe('line selection', () => {
  // indexes: 0 ctx, 1..7 changed
  const hunk: Hunk = { oldStart: 1, oldCount: 4, newStart: 1, newCount: 5, header: '@@', lines: [L('context', 'c', 1, 1), ...Array.from({ length: 7 }, (_, i) => L(i % 2 ? 'added' : 'removed', `x${i}`, null, null))] };
  const all = [1, 2, 3, 4, 5, 6, 7];

  it('Shift-click from line 2 to a selected line 6 deselects every changed line from 2 to 6', () => {
    expect(clickLine(all, hunk, 6, 2, true)).toEqual([1, 7]);
  });

  it('a plain click flips one line; Shift onto an unselected line selects the range', () => {
    expect(clickLine(all, hunk, 3, undefined, false)).toEqual([1, 2, 4, 5, 6, 7]);
    expect(clickLine([1], hunk, 4, 2, true)).toEqual([1, 2, 3, 4]);
  });

  it('the header check box reads all, some or none', () => {
    expect([hunkCheckState(all, hunk), hunkCheckState([1, 0], hunk), hunkCheckState([0], hunk)]).toEqual(['all', 'some', 'none']);
  });
});

describe('unified list items', () => {
  const h = (newStart: number, newCount: number): Hunk => ({ oldStart: newStart, oldCount: newCount, newStart, newCount, header: '@@', lines: [L('added', 'x', null, newStart)] });

  it('a gap before a hunk only when lines are hidden; the trailing gap once the whole file is known', () => {
    const diff: FileDiff = { path: 'f', oldPath: null, binary: false, hunks: [h(1, 3), h(4, 1), h(10, 1)] };
    const kinds = (full: DiffLine[] | null, expanded = new Set<string>()) => viewerItems(diff, { gaps: true, expanded, fullLines: full }).filter((i) => i.kind === 'gap' || i.kind === 'context');
    expect(kinds(null)).toEqual([{ kind: 'gap', key: 'g2', from: 5, to: 9, count: 5 }]);
    const full = Array.from({ length: 14 }, (_, i) => L('context', `l${i + 1}`, i + 1, i + 1));
    const withTail = kinds(full, new Set(['g2']));
    expect(withTail.filter((i) => i.kind === 'context').map((i) => (i as { line: DiffLine }).line.newLineno)).toEqual([5, 6, 7, 8, 9]);
    expect(withTail.at(-1)).toEqual({ kind: 'gap', key: 'tail', from: 11, to: null, count: null });
  });
});

describe('the unified list read by position', () => {
  const L2 = (kind: DiffLine['kind'], o: number | null, n: number | null): DiffLine => ({ kind, content: `${kind}${o ?? n}`, oldLineno: o, newLineno: n });
  const hunk = (start: number, changes: number, ctx: number): Hunk => {
    const lines: DiffLine[] = [];
    for (let k = 0; k < ctx; k++) lines.push(L2('context', start + k, start + k));
    for (let k = 0; k < changes; k++) lines.push(L2(k % 2 ? 'added' : 'removed', start + ctx + k, start + ctx + k));
    return { oldStart: start, oldCount: ctx + changes, newStart: start, newCount: ctx + changes, header: `@@ ${start}`, lines };
  };
  const full = Array.from({ length: 120 }, (_, i) => L2('context', i + 1, i + 1));
  const diffs: FileDiff[] = [
    { path: 'a', oldPath: null, binary: false, hunks: [hunk(1, 3, 2), hunk(20, 1, 3), hunk(60, 4, 0), hunk(64, 2, 1)] },
    { path: 'b', oldPath: null, binary: false, hunks: [hunk(5, 0, 0), hunk(9, 5, 3)] },
    { path: 'c', oldPath: null, binary: false, hunks: [] },
    { path: 'whole', oldPath: null, binary: false, hunks: [{ oldStart: 1, oldCount: 120, newStart: 1, newCount: 120, header: '@@', lines: full }] },
  ];
  const cases = [
    { gaps: false, expanded: new Set<string>(), fullLines: null },
    { gaps: true, expanded: new Set<string>(), fullLines: null },
    { gaps: true, expanded: new Set<string>(), fullLines: full },
    { gaps: true, expanded: new Set(['g1', 'tail', 'g3']), fullLines: full },
    { gaps: true, expanded: new Set(['g0', 'g1', 'g2', 'g3', 'tail']), fullLines: full },
  ];
  it.each(diffs.flatMap((d) => cases.map((c, k) => [d.path, k, d, c] as const)))('%s, options %i: the same items as the whole list', (_p, _k, d, c) => {
    const list = viewerItems(d, c);
    const index = viewerIndex(d, c);
    expect(index.length).toBe(list.length);
    expect(Array.from({ length: index.length }, (_, i) => index.at(i))).toEqual(list);
  });

  // runs of removed and added lines of other lengths, at the start, between context and at the end
  const uneven: FileDiff = {
    path: 'u', oldPath: null, binary: false,
    hunks: [
      { oldStart: 1, oldCount: 5, newStart: 1, newCount: 4, header: '@@ u1', lines: [L2('removed', 1, null), L2('removed', 2, null), L2('removed', 3, null), L2('added', null, 1), L2('context', 4, 2), L2('added', null, 3), L2('added', null, 4), L2('context', 5, 5), L2('removed', 6, null)] },
      { oldStart: 9, oldCount: 1, newStart: 8, newCount: 3, header: '@@ u2', lines: [L2('added', null, 8), L2('removed', 9, null), L2('added', null, 9), L2('added', null, 10)] },
    ],
  };
  it.each([...diffs, uneven].map((d) => [d.path, d] as const))('%s: the split list read by position has the rows splitRows pairs', (_p, d) => {
    const list = d.hunks.flatMap((h, hunk) => [{ header: hunk }, ...splitRows(h.lines).map((row) => ({ row, hunk }))]);
    const index = splitIndex(d);
    expect(index.length).toBe(list.length);
    // read backwards: a hunk's pairing is made on its first row asked, whichever that is
    expect(Array.from({ length: index.length }, (_, i) => index.at(index.length - 1 - i)).reverse()).toEqual(list);
  });
});

describe('whole-file view to the back end hunks', () => {
  // The whole file: lines 1..20 with a change at line 3 and one at line 15. The back end's 3-line
  // context makes two hunks, so the shown indexes mean other lines there.
  const ctx = (n: number) => L('context', `l${n}`, n, n);
  const whole: DiffLine[] = [ctx(1), ctx(2), L('removed', 'old3', 3, null), L('added', 'new3', null, 3), ...[4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14].map(ctx), L('added', 'extra', null, 15), ...[15, 16, 17, 18, 19, 20].map((n) => L('context', `l${n}`, n, n + 1))];
  const backend: FileDiff = {
    path: 'f', oldPath: null, binary: false,
    hunks: [
      { oldStart: 1, oldCount: 6, newStart: 1, newCount: 6, header: '@@ -1,6 +1,6 @@', lines: [ctx(1), ctx(2), L('removed', 'old3', 3, null), L('added', 'new3', null, 3), ctx(4), ctx(5), ctx(6)] },
      { oldStart: 12, oldCount: 6, newStart: 12, newCount: 7, header: '@@ -12,6 +12,7 @@', lines: [ctx(12), ctx(13), ctx(14), L('added', 'extra', null, 15), L('context', 'l15', 15, 16), L('context', 'l16', 16, 17), L('context', 'l17', 17, 18)] },
    ],
  };

  it('finds each chosen line by kind and number, later hunks first', () => {
    const extraAt = whole.findIndex((l) => l.content === 'extra');
    expect(extraAt).toBe(15);
    expect(mapToHunks(whole, [extraAt, 3], backend)).toEqual([{ hunkIndex: 1, selected: [3] }, { hunkIndex: 0, selected: [3] }]);
    expect(mapToHunks(whole, [2], backend)).toEqual([{ hunkIndex: 0, selected: [2] }]);
  });

  it('sends nothing when a chosen line is no longer in the back end diff', () => {
    const moved = { ...backend, hunks: [backend.hunks[0]] };
    expect(mapToHunks(whole, [15], moved)).toBeNull();
  });
});
