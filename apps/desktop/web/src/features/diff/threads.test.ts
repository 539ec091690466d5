import { describe, expect, it } from 'vitest';
import type { DiffLine, InlineComment } from '../../api/records';
import { buildRows, rowIndex, VIRTUALISE_ABOVE } from './MultiFileDiff';
import type { FileDiff } from '../../api/records';
import type { DeferredInfo } from './rules';
import { buildThreadIndex, buildThreads, commentAnchor, stepComment, threadsAtLine } from './threads';

const C = (id: number, o: Partial<InlineComment> = {}): InlineComment => ({
  id, author: 'ann', file: 'f', line: 5, startLine: null, side: 'new', body: `c${id}`, resolved: false, pending: false, parentId: null, suggestion: '', createdAt: `2026-01-0${id}`, ...o,
});
const L = (o: number | null, n: number | null): DiffLine => ({ kind: 'context', content: '', oldLineno: o, newLineno: n });

describe('threads', () => {
  it('joins replies to roots in time order; a reply whose parent is missing is its own thread', () => {
    const t = buildThreads([C(3, { parentId: 1 }), C(2), C(1), C(4, { parentId: 99 }), C(5, { parentId: 1, createdAt: '2026-01-00' })]);
    expect(t.map((x) => [x.root.id, x.replies.map((r) => r.id)])).toEqual([[1, [5, 3]], [2, []], [4, []]]);
  });

  it('a line shows its new-side threads before its old-side ones', () => {
    const index = buildThreadIndex(buildThreads([C(1, { side: 'old', line: 7 }), C(2, { side: 'new', line: 9 }), C(3, { file: 'g', line: 9 })]));
    expect(threadsAtLine(index, 'f', L(7, 9)).map((t) => t.root.id)).toEqual([2, 1]);
    expect(commentAnchor(L(7, 9))).toEqual({ side: 'new', line: 9 });
    expect(commentAnchor({ ...L(7, null), kind: 'removed' })).toEqual({ side: 'old', line: 7 });
  });

  it('the navigator starts before the first row and wraps both ways', () => {
    expect([stepComment(-1, 1, 3), stepComment(-1, -1, 3), stepComment(2, 1, 3), stepComment(0, -1, 3), stepComment(-1, 1, 0)]).toEqual([0, 2, 0, 2, -1]);
  });

  it('over 400 rows the list is windowed (threads then open in popovers)', () => {
    const hunk = (n: number) => ({ oldStart: 1, oldCount: n, newStart: 1, newCount: n, header: '', lines: Array.from({ length: n }, (_, i) => L(i + 1, i + 1)) });
    const rows = (n: number) => buildRows([{ path: 'f', oldPath: null, binary: false, hunks: [hunk(n)] }], 'unified', { bare: false, folded: new Set() }).length;
    expect(rows(399)).toBe(VIRTUALISE_ABOVE);
    expect(rows(400)).toBe(VIRTUALISE_ABOVE + 1);
  });

  it('the list read by position gives the rows of the whole list, and each file\'s first row', () => {
    const K = (kind: DiffLine['kind'], o: number | null, n: number | null): DiffLine => ({ kind, content: `${kind}${o}${n}`, oldLineno: o, newLineno: n });
    const h = (start: number) => ({ oldStart: start, oldCount: 3, newStart: start, newCount: 3, header: '', lines: [K('context', start, start), K('removed', start + 1, null), K('added', null, start + 1), K('added', null, start + 2), K('context', start + 2, start + 3)] });
    const files: FileDiff[] = [
      { path: 'a', oldPath: null, binary: false, hunks: [h(1), h(30)] },
      { path: 'b', oldPath: null, binary: true, hunks: [] },
      { path: 'c', oldPath: null, binary: false, hunks: [] },
      { path: 'd', oldPath: 'old-d', binary: false, hunks: [h(7)] },
      { path: 'e', oldPath: null, binary: false, hunks: [] },
      { path: 'f', oldPath: null, binary: false, hunks: [h(2)] },
    ];
    const deferred = new Map<string, DeferredInfo>([['e', { reason: 'lazy', lines: 500, state: 'idle', autoload: true }]]);
    for (const mode of ['unified', 'split'] as const)
      for (const bare of [false, true])
        for (const folded of [new Set<string>(), new Set(['a', 'e'])]) {
          const opts = { bare, folded, deferred };
          const list = buildRows(files, mode, opts);
          const index = rowIndex(files, mode, opts);
          expect(index.length).toBe(list.length);
          expect(Array.from({ length: index.length }, (_, i) => index.at(i))).toEqual(list);
          for (const f of files) {
            const first = list.findIndex((r) => (r.kind === 'line' || r.kind === 'split' ? files[r.fileIndex].path : r.file.path) === f.path);
            expect(index.fileStart(f.path)).toBe(first);
          }
        }
  });
});
