import { describe, expect, it } from 'vitest';
import type { DiffLine, FileDiff, FileStat } from '../../api/records';
import { gapBefore, hunkWordRuns, lineRuns, loadPolicy, splitRows, statBlocks, statusOfDiff, wordDiff } from './rules';
import { DeferredLoader } from './useDeferredDiffs';

const L = (kind: DiffLine['kind'], content: string): DiffLine => ({ kind, content, oldLineno: null, newLineno: null });
const changed = (runs: { text: string; changed: boolean }[] | undefined) => runs?.filter((r) => r.changed).map((r) => r.text);

describe('word highlighting', () => {
  it('marks only the changed words of a paired line', () => {
    const d = wordDiff('const total = price * count;', 'const total = price * amount;')!;
    expect(changed(d.old)).toEqual(['count']);
    expect(changed(d.new)).toEqual(['amount']);
    expect(d.new.map((r) => r.text).join('')).toBe('const total = price * amount;');
  });

  it.each([
    ['identical lines', 'same text', 'same text'],
    ['a rewrite sharing under 30 % of its words', 'alpha beta gamma delta', 'one two three gamma'],
    ['an empty side', '', 'something'],
  ])('nothing for %s', (_, a, b) => expect(wordDiff(a, b)).toBeNull());

  it('keeps a character outside the basic plane whole', () => {
    // the two emoji share their first UTF-16 unit: a run must not end between the units
    const d = wordDiff('status: \u{1F600} ok', 'status: \u{1F601} ok')!;
    expect(changed(d.old)).toEqual(['\u{1F600}']);
    expect(changed(d.new)).toEqual(['\u{1F601}']);
  });

  it('skips pairs beyond 40,000 token pairs', () => {
    const long = Array.from({ length: 201 }, (_, i) => `w${i}`).join(' ');
    expect(wordDiff(long, `${long} x`)).toBeNull();
  });

  it('runs asked for line by line, in any order, are the runs of the whole hunk', () => {
    // random hunks of blocks of removed, added and context lines, with words shared between the pairs
    let seed = 7;
    const rand = (n: number) => ((seed = (seed * 1103515245 + 12345) % 2147483648) % n);
    const kinds: DiffLine['kind'][] = ['context', 'removed', 'added'];
    for (let round = 0; round < 40; round++) {
      const lines: DiffLine[] = [];
      while (lines.length < 40) {
        const kind = kinds[rand(3)];
        for (let n = 1 + rand(4); n > 0; n--) lines.push(L(kind, `let v${rand(3)} = read(${rand(5)}) + ${rand(4)};`));
      }
      const whole = hunkWordRuns(lines);
      const order = lines.map((_, i) => i).sort(() => rand(3) - 1);
      const hunk = { lines };
      for (const i of order) expect(lineRuns(hunk, i)).toEqual(whole.get(i));
    }
  });

  it('pairs the k-th removed line with the k-th added line of a run, never across context', () => {
    const runs = hunkWordRuns([L('removed', 'let a = 1;'), L('removed', 'let b = 2;'), L('added', 'let a = 10;'), L('context', 'x'), L('added', 'let b = 20;')]);
    expect([...runs.keys()].sort()).toEqual([0, 2]);
    expect(changed(runs.get(2))).toEqual(['10']);
  });
});

describe('split pairing and gaps', () => {
  it('lays a removed run beside the following added run, padding the shorter side', () => {
    const rows = splitRows([L('context', 'c'), L('removed', 'r1'), L('removed', 'r2'), L('added', 'a1'), L('context', 'd')]);
    expect(rows.map((r) => [r.left?.content ?? null, r.right?.content ?? null])).toEqual([['c', 'c'], ['r1', 'a1'], ['r2', null], ['d', 'd']]);
  });

  it('skips a line of a kind it does not know instead of walking on the spot', () => {
    const odd = { ...L('context', '\\ No newline at end of file'), kind: 'meta' } as unknown as DiffLine;
    const rows = splitRows([L('removed', 'r'), odd, L('added', 'a')]);
    expect(rows.map((r) => [r.leftIndex ?? null, r.rightIndex ?? null])).toEqual([[0, null], [null, 2]]);
  });


  it('counts the hidden lines before each hunk; a hunk at line 1 has none', () => {
    const h = (newStart: number, newCount: number) => ({ oldStart: newStart, oldCount: newCount, newStart, newCount, header: '', lines: [] });
    const hunks = [h(1, 4), h(5, 3), h(20, 2)];
    expect([0, 1, 2].map((i) => gapBefore(hunks, i).count)).toEqual([0, 0, 12]);
    expect(gapBefore([h(9, 1)], 0)).toEqual({ from: 1, to: 8, count: 8 });
  });
});

describe('change sets', () => {
  const stat = (path: string, lines: number, binary = false): FileStat => ({ path, oldPath: null, status: 'modified', added: lines, deleted: 0, binary });

  it.each([
    [300, 'prefetch'],
    [301, 'lazy'],
    [1000, 'lazy'],
    [1001, 'big'],
  ])('%i changed lines load as %s', (n, policy) => expect(loadPolicy(stat('src/a.ts', n))).toBe(policy));

  it('a lockfile in a sub-folder waits for the user whatever its size', () => {
    expect(loadPolicy(stat('crates/x/Cargo.lock', 2))).toBe('lockfile');
    expect(loadPolicy(stat('web/package-lock.json', 0))).toBe('lockfile');
  });

  it('status of a diff and the five blocks of the bar', () => {
    const f = (lines: DiffLine[], oldPath: string | null = null): FileDiff => ({ path: 'p', oldPath, binary: false, hunks: [{ oldStart: 1, oldCount: 1, newStart: 1, newCount: 1, header: '', lines }] });
    expect(statusOfDiff(f([L('added', 'x')]))).toBe('added');
    expect(statusOfDiff(f([L('removed', 'x')]))).toBe('deleted');
    expect(statusOfDiff(f([L('added', 'x')], 'q'))).toBe('renamed');
    expect(statBlocks(0, 0)).toEqual({ blocks: 0, green: 0 });
    expect(statBlocks(3, 1)).toEqual({ blocks: 4, green: 3 });
    expect(statBlocks(90, 10)).toEqual({ blocks: 5, green: 5 });
  });

  it('loads 95 small files in calls of 40, 40 and 15, two at a time; lazy and big files wait', async () => {
    const calls: string[][] = [];
    const loader = new DeferredLoader(async (paths) => {
      calls.push(paths);
      return paths.map((path) => ({ path, oldPath: null, binary: false, hunks: [] }));
    }, () => undefined);
    const stats = [...Array.from({ length: 95 }, (_, i) => stat(`f${i}`, 3)), stat('lazy', 400), stat('big', 2000), stat('bin', 0, true)];
    loader.reset(stats);
    expect(calls.map((c) => c.length)).toEqual([40, 40]);
    expect(calls[0][0]).toBe('f0');
    // the 15 not sent yet show as loading too; the lazy, big and binary files do not
    expect(stats.map((_, i) => loader.stateAt(i)).filter((s) => s === 'loading')).toHaveLength(95);
    expect([95, 96, 97].map((i) => loader.stateAt(i))).toEqual(['idle', 'idle', 'idle']);
    await Promise.resolve();
    expect(calls.map((c) => c.length)).toEqual([40, 40, 15]);
    await new Promise((r) => setTimeout(r, 0));
    expect(loader.state.loaded.size).toBe(95);
    loader.request(['f0', 'lazy']);
    expect(calls.at(-1)).toEqual(['lazy']);
  });

  it('sends a file the view asks for ahead of the waiting prefetch, each path once', async () => {
    const pending: Array<{ paths: string[]; resolve: (v: FileDiff[]) => void }> = [];
    const loader = new DeferredLoader((paths) => new Promise((resolve) => pending.push({ paths, resolve })), () => undefined);
    const answer = (k: number) => pending[k].resolve(pending[k].paths.map((path) => ({ path, oldPath: null, binary: false, hunks: [] })));
    loader.reset([...Array.from({ length: 200 }, (_, i) => stat(`f${i}`, 3)), stat('lazy', 400)]);
    expect(pending.map((p) => p.paths[0])).toEqual(['f0', 'f40']);
    // a waiting path and a lazy one scrolled into view go out in the next batch, before f80
    loader.request(['f150', 'lazy']);
    loader.request(['f150']);
    answer(0);
    await new Promise((r) => setTimeout(r, 0));
    expect(pending[2].paths.slice(0, 3)).toEqual(['f150', 'lazy', 'f80']);
    expect(pending[2].paths).toHaveLength(40);
    for (let k = 1; k < pending.length; k++) {
      answer(k);
      await new Promise((r) => setTimeout(r, 0));
    }
    const sent = pending.flatMap((p) => p.paths);
    expect(sent).toHaveLength(201);
    expect(new Set(sent).size).toBe(201);
    expect(loader.state.loaded.size).toBe(201);
    expect(loader.state.inflight.size).toBe(0);
  });

  it('a change set prepared while drawing already shows its prefetch files loading; nothing goes out before send', async () => {
    const pending: Array<{ paths: string[]; resolve: (v: FileDiff[]) => void }> = [];
    let changes = 0;
    const loader = new DeferredLoader((paths) => new Promise((resolve) => pending.push({ paths, resolve })), () => changes++);
    loader.prepare([...Array.from({ length: 90 }, (_, i) => stat(`f${i}`, 3)), stat('lazy', 400), stat('bin', 0, true)]);
    expect(pending).toHaveLength(0);
    expect(changes).toBe(0);
    expect(Array.from({ length: 92 }, (_, i) => loader.stateAt(i))).toEqual([...Array(90).fill('loading'), 'idle', 'idle']);
    loader.send();
    loader.send();
    expect(pending.map((p) => p.paths.length)).toEqual([40, 40]);
    // another change set before the answers: they are dropped, its own files go out
    loader.prepare([stat('g', 1)]);
    pending[0].resolve(pending[0].paths.map((path) => ({ path, oldPath: null, binary: false, hunks: [] })));
    await new Promise((r) => setTimeout(r, 0));
    expect(loader.state.loaded.size).toBe(0);
    loader.send();
    expect(pending.at(-1)?.paths).toEqual(['g']);
  });

  it('a path missing from an answer and a failed batch are marked failed; older generations are dropped', async () => {
    let release: (v: FileDiff[]) => void = () => undefined;
    const pending: Array<{ paths: string[]; resolve: (v: FileDiff[]) => void; reject: (e: unknown) => void }> = [];
    const loader = new DeferredLoader((paths) => new Promise((resolve, reject) => pending.push({ paths, resolve, reject })), () => undefined);
    loader.reset([stat('a', 1), stat('b', 1)]);
    pending[0].resolve([{ path: 'a', oldPath: null, binary: false, hunks: [] }]);
    await new Promise((r) => setTimeout(r, 0));
    expect([...loader.state.failed]).toEqual(['b']);
    loader.request(['b']);
    expect(loader.state.failed.size).toBe(0);
    pending[1].reject(new Error('boom'));
    await new Promise((r) => setTimeout(r, 0));
    expect([...loader.state.failed]).toEqual(['b']);
    // a new change set: the answer of the old one changes nothing
    loader.request(['b']);
    release = pending[2].resolve;
    loader.reset([stat('c', 1)]);
    release([{ path: 'b', oldPath: null, binary: false, hunks: [] }]);
    await new Promise((r) => setTimeout(r, 0));
    expect(loader.state.loaded.has('b')).toBe(false);
  });
});
