import { describe, expect, it } from 'vitest';
import type { DiffLine, FileStat, InlineComment } from '../../api/records';
import { buildRows, rowIndex, VIRTUALISE_ABOVE } from './MultiFileDiff';
import type { FileDiff } from '../../api/records';
import { loadPolicy, type DeferredInfo } from './rules';
import { changeSetFiles, DeferredLoader, deferredLookup } from './useDeferredDiffs';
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

describe('a change set read by position', () => {
  // 300 files: small, lazy, big, lockfiles, binary, one renamed; answers for some batches, a failure,
  // a lazy file asked for while two batches are out
  const st = (i: number): FileStat => {
    const lines = i % 37 === 5 ? 1500 : i % 11 === 3 ? 400 : (i * 7) % 50;
    return { path: i % 97 === 40 ? `pkg${i}/package-lock.json` : `src/f${i}.ts`, oldPath: i === 8 ? 'src/old.ts' : null, status: 'modified', added: lines, deleted: 0, binary: i % 23 === 9 };
  };
  const diffOf = (path: string): FileDiff => {
    const line = (k: number): DiffLine => ({ kind: 'added', content: `${path}:${k}`, oldLineno: null, newLineno: k });
    return { path, oldPath: null, binary: false, hunks: [{ oldStart: 0, oldCount: 0, newStart: 1, newCount: 2, header: '', lines: [line(1), line(2)] }] };
  };

  it('gives the rows, the placeholders and their states of the whole computation', async () => {
    const stats = Array.from({ length: 300 }, (_, i) => st(i));
    const calls: Array<{ paths: string[]; done: (d: FileDiff[] | null) => void }> = [];
    const loader = new DeferredLoader((paths) => new Promise((resolve, reject) => calls.push({ paths, done: (d) => (d ? resolve(d) : reject(new Error('x'))) })), () => undefined);
    const answered = new Set<string>();
    const failed = new Set<string>();
    const settle = async (k: number, ok: boolean, drop?: string) => {
      const paths = calls[k].paths.filter((p) => p !== drop);
      calls[k].done(ok ? paths.map(diffOf) : null);
      for (const p of calls[k].paths) (ok && p !== drop ? answered : failed).add(p);
      await new Promise((r) => setTimeout(r, 0));
    };
    loader.reset(stats);
    loader.request([stats[3].path]);
    await settle(0, true, stats[2].path);
    await settle(1, false);
    const sent = new Set(calls.flatMap((c) => c.paths));

    // the whole computation: every file, its loaded diff or bare file, and its note when not loaded
    const expected = new Map<string, DeferredInfo>();
    const whole = stats.map((s): FileDiff => (answered.has(s.path) ? diffOf(s.path) : { path: s.path, oldPath: s.oldPath, binary: s.binary, hunks: [] }));
    for (const s of stats) {
      if (s.binary || answered.has(s.path)) continue;
      const reason = loadPolicy(s);
      const state = failed.has(s.path) ? 'error' : sent.has(s.path) || reason === 'prefetch' ? 'loading' : 'idle';
      expected.set(s.path, { reason, lines: s.added + s.deleted, state, autoload: reason === 'lazy' || reason === 'prefetch' });
    }
    const files = changeSetFiles(stats, loader.state.loaded);
    expect(files).toEqual(whole);
    const lookup = deferredLookup(stats, loader);
    for (let i = 0; i < stats.length; i++) {
      expect(lookup.getAt!(i, stats[i].path)).toEqual(expected.get(stats[i].path));
      expect(lookup.get(stats[i].path)).toEqual(expected.get(stats[i].path));
      expect(lookup.has(stats[i].path)).toBe(expected.has(stats[i].path));
    }
    for (const mode of ['unified', 'split'] as const)
      for (const folded of [new Set<string>(), new Set([stats[0].path, stats[5].path])]) {
        const list = buildRows(whole, mode, { bare: false, folded, deferred: expected });
        const index = rowIndex(files, mode, { bare: false, folded, deferred: lookup });
        expect(Array.from({ length: index.length }, (_, i) => index.at(i))).toEqual(list);
        // a list that is not the change set in its order (only some files shown) is read by path
        const some = files.filter((_, i) => i % 3 === 0);
        const part = rowIndex(some, mode, { bare: false, folded, deferred: lookup });
        expect(Array.from({ length: part.length }, (_, i) => part.at(i))).toEqual(buildRows(some, mode, { bare: false, folded, deferred: expected }));
      }
  });
});
