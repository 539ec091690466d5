import { describe, expect, it } from 'vitest';
import type { BlameLine } from '../../api/records';
import { compareFileViewCodec } from '../../settings/keys';
import {
  activityBars, blameHeat, blameShape, blobLines, contributorBars, crumbs, entryStatus, fileTree, folderOf, forgeHost, pathFinder,
  finishBlameShape, formatSize, fromForgeBlame, groupByPath, initials, markQuery, orderRefs, rowKey, shortFolder, startPair, treeFiles, treeRows,
  type FileRow,
} from './rules';

const line = (oid: string, authorTime: number): BlameLine => ({ oid, lineNo: 0, author: 'A', authorTime, summary: '', content: '' });
const ZERO = '0'.repeat(40);

describe('blame shaping', () => {
  it('heat spreads times between the oldest and newest, ignoring lines without one', () => {
    const heat = blameHeat([line('a', 100), line('b', 300), line(ZERO, 0)]);
    expect([heat(100), heat(200), heat(300)]).toEqual([0, 0.5, 1]);
    expect(blameHeat([line('a', 5), line('a', 5)])(5)).toBe(1);
    expect(blameHeat([line(ZERO, 0)])(0)).toBe(0.5);
  });

  it('a run starts where the commit changes; committed run starts are taller', () => {
    const r = blameShape([line('a', 1), line('a', 1), line(ZERO, 0), line('b', 2), line('a', 1)]);
    expect([...r.starts]).toEqual([1, 0, 1, 1, 1]);
    expect([...r.tops]).toEqual([0, 32, 58, 84, 116, 148]);
  });

  // runs of 1-4 lines from a few commits, uncommitted lines among them, runs across every cut
  const file = Array.from({ length: 60 }, (_, i) => line(i >= 20 && i < 23 ? ZERO : `c${Math.floor((i * 7) / 11) % 5}`, i));
  it.each([0, 1, 2, 19, 20, 21, 22, 23, 59, 60, 200])('shaped up to line %i, then finished: the same as the whole file at once', (cut) => {
    const whole = blameShape(file);
    expect(whole.height).toBe(whole.tops[file.length]);
    const part = blameShape(file, cut);
    const k = Math.min(cut, file.length);
    expect(part.shaped).toBe(k);
    // the first rows are already exact; the rest count at the plain row height
    expect([...part.tops]).toEqual([...whole.tops.subarray(0, k + 1)]);
    expect([...part.starts.subarray(0, k)]).toEqual([...whole.starts.subarray(0, k)]);
    expect(part.height).toBe(whole.tops[k] + (file.length - k) * 26);
    const done = finishBlameShape(file, part);
    expect(done).toEqual(whole);
    // the first shape is left as it was drawn
    expect(part.tops.length).toBe(k + 1);
    expect([...part.starts.subarray(k)].every((x) => x === 0)).toBe(true);
  });

  // a screen of rows: as many as it takes to reach the height, the last one partly seen
  it.each([1, 31, 32, 33, 58, 59, 600, 1e6])('shaped to fill %i px, then finished: the same as the whole file at once', (fill) => {
    const whole = blameShape(file);
    const part = blameShape(file, file.length, fill);
    const k = part.shaped;
    expect(k === file.length || whole.tops[k] >= fill).toBe(true);
    expect(k === 0 || whole.tops[k - 1] < fill).toBe(true);
    expect([...part.tops]).toEqual([...whole.tops.subarray(0, k + 1)]);
    expect([...part.starts.subarray(0, k)]).toEqual([...whole.starts.subarray(0, k)]);
    expect(part.height).toBe(whole.tops[k] + (file.length - k) * 26);
    expect(finishBlameShape(file, part)).toEqual(whole);
  });
});

describe('insights shaping', () => {
  it('bars are a share of the tallest bucket, at least 3 %; empty buckets are marked', () => {
    expect(activityBars([{ start: 1, commits: 10 }, { start: 2, commits: 5 }, { start: 3, commits: 0 }]).map((b) => [b.height, b.empty]))
      .toEqual([[100, false], [50, false], [3, true]]);
    expect(activityBars([{ start: 1, commits: 0 }])[0].height).toBe(3);
    expect(contributorBars([{ name: 'a', email: '', commits: 8 }, { name: 'b', email: '', commits: 2 }]).map((x) => x.width)).toEqual([100, 25]);
  });

  it.each([
    ['Ingrid Solberg', 'IS'],
    ['ann', 'A'],
    ['Karl Johan von Berg', 'KB'],
    ['  ', '?'],
    ['李娜', '李'],
  ])('initials of %j', (name, want) => expect(initials(name)).toBe(want));
});

describe('compare shaping', () => {
  it('orders refs by kind, the current branch first, then by name', () => {
    const refs = [{ name: 'v1', kind: 'tag' }, { name: 'origin/main', kind: 'remote_branch' }, { name: 'b', kind: 'local_branch' }, { name: 'feature', kind: 'local_branch' }];
    expect(orderRefs(refs, 'feature').map((r) => r.name)).toEqual(['feature', 'b', 'origin/main', 'v1']);
  });

  it.each([
    ['the fork base when known', 'main', 'feature', 'develop', ['main', 'develop', 'feature'], { base: 'develop', head: 'feature' }],
    ['the default base when the fork base is gone', 'main', 'feature', 'deleted', ['main', 'feature'], { base: 'main', head: 'feature' }],
    ['another head when opened on the base', 'main', 'main', null, ['main', 'feature'], { base: 'main', head: 'feature' }],
  ] as const)('starts on %s', (_n, base, head, fork, names, want) => {
    expect(startPair(base, head, fork, names)).toEqual(want);
  });

  it('shortens folders over 44 characters after a slash near the cut', () => {
    const f44 = 'a'.repeat(20) + '/' + 'b'.repeat(23);
    expect(shortFolder(f44)).toBe(f44);
    const f45 = 'x' + '/' + 'c'.repeat(5) + '/' + 'd'.repeat(37);
    expect(f45.length).toBe(45);
    expect(shortFolder(f45)).toBe('…/ccccc/' + 'd'.repeat(37));
  });
});

describe('file browser and code search shaping', () => {
  it.each([
    [null, ''],
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1024 * 1024 - 1, '1024.0 KB'],
    [1024 * 1024, '1.0 MB'],
    [5 * 1024 * 1024 + 512 * 1024, '5.5 MB'],
  ])('size %j reads %j', (size, want) => expect(formatSize(size)).toBe(want));

  it('finds a file\'s folder and the breadcrumb links to each folder above it', () => {
    expect(folderOf('README.md')).toBe('');
    expect(folderOf('src/app/App.tsx')).toBe('src/app');
    expect(crumbs('src/app')).toEqual([{ name: 'src', path: 'src' }, { name: 'app', path: 'src/app' }]);
    expect(crumbs('')).toEqual([]);
  });

  it('a blob loses one trailing line feed, not an empty last line of its own', () => {
    expect(blobLines('a\nb\n')).toEqual(['a', 'b']);
    expect(blobLines('a\n\n')).toEqual(['a', '']);
    expect(blobLines('a')).toEqual(['a']);
    expect(blobLines('')).toEqual(['']);
  });

  it('groups matches by file in the order first seen', () => {
    const m = (path: string, line: number) => ({ path, line, text: '' });
    expect(groupByPath([m('b', 1), m('a', 2), m('b', 3)]).map((g) => [g.path, g.matches.map((x) => x.line)])).toEqual([['b', [1, 3]], ['a', [2]]]);
  });

  it.each([
    ['every case, left to right', 'Foo foo FOO', 'foo', ['[Foo]', ' ', '[foo]', ' ', '[FOO]']],
    ['never overlapping', 'aaaa', 'aa', ['[aa]', '[aa]']],
    ['the query as literal text', 'a.b axb', 'a.b', ['[a.b]', ' axb']],
    ['no occurrence', 'plain', 'zz', ['plain']],
    ['letters whose lower case is longer', 'İx ix', 'ix', ['İx ', '[ix]']],
    // lower-casing "İ" adds a character: marks found in a lower-cased copy land one place late
    ['after a letter whose lower case is longer', 'İstanbul fix', 'fix', ['İstanbul ', '[fix]']],
    ['after two such letters', 'İİ: Fix it', 'fix', ['İİ: ', '[Fix]', ' it']],
    ['a query holding such a letter', 'İstanbul', 'İst', ['[İst]', 'anbul']],
    ['"ß" is not "ss"', 'Straße STRASSE straße', 'straße', ['[Straße]', ' STRASSE ', '[straße]']],
    ['capital sharp s matches its small letter', 'GROẞ groß', 'groß', ['[GROẞ]', ' ', '[groß]']],
    ['final and medial sigma are one letter', 'ΟΔΟΣ οδος', 'οδοσ', ['[ΟΔΟΣ]', ' ', '[οδος]']],
  ])('marks %s', (_n, text, query, want) => {
    const pieces = markQuery(text, query);
    expect(pieces.map((p) => (p.hit ? `[${p.text}]` : p.text))).toEqual(want);
    expect(pieces.map((p) => p.text).join('')).toBe(text);
  });

  it('a service blame line takes its date in seconds, 0 when it does not parse', () => {
    const lines = fromForgeBlame({ lines: [
      { sha: 'abc', short: 'abc', author: 'Ann', date: '2026-12-01T10:00:00.900Z', summary: 's', line_no: 7, content: 'x' },
      { sha: 'def', short: 'def', author: 'Bo', date: 'yesterday', summary: 't', line_no: 8, content: '' },
    ] });
    expect(lines).toEqual([
      { oid: 'abc', lineNo: 7, author: 'Ann', authorTime: Date.UTC(2026, 11, 1, 10) / 1000, summary: 's', content: 'x' },
      { oid: 'def', lineNo: 8, author: 'Bo', authorTime: 0, summary: 't', content: '' },
    ]);
  });
});

describe('compare file tree', () => {
  it('puts folders before files, sorted without regard to case, and merges single-folder chains', () => {
    const tree = fileTree(['src/b.ts', 'README.md', 'src/A.ts', 'deep/one/two/file.txt', 'src/ui/x.ts', 'apps/z.ts', '/lead//slash.ts']);
    const show = (nodes: ReturnType<typeof fileTree>): unknown[] => nodes.map((n) => (n.kind === 'file' ? n.name : { [n.name]: show(n.children) }));
    expect(show(tree)).toEqual([
      { apps: ['z.ts'] },
      { 'deep/one/two': ['file.txt'] },
      { lead: ['slash.ts'] },
      { src: [{ ui: ['x.ts'] }, 'A.ts', 'b.ts'] },
      'README.md',
    ]);
    expect(treeFiles(tree)).toEqual(['apps/z.ts', 'deep/one/two/file.txt', '/lead//slash.ts', 'src/ui/x.ts', 'src/A.ts', 'src/b.ts', 'README.md']);
    const deep = tree[1];
    expect(deep.kind === 'folder' && deep.path).toBe('deep/one/two');
  });

  it('builds the same tree from git\'s order (a folder\'s files together) as from any other', () => {
    // runs of one folder, odd slashes, a name that is a folder elsewhere, a trailing slash, a root file
    const paths = [
      'README.md', 'a//b.ts', 'a//c.ts', 'a/d.ts', 'a/e/f.ts', 'a/e/g.ts', 'a/e', 'ab/x.ts', 'ab/y.ts', '/lead/z.ts',
      '/lead/w.ts', 'src/m/', 'src/m/n.ts', 'src/o.ts', 'src/p.ts', 'top.ts', ...Array.from({ length: 30 }, (_, i) => `many/f${i}.ts`),
    ];
    const shuffled = paths.map((p, i) => ({ p, k: (i * 7919) % 101 })).sort((x, y) => x.k - y.k).map((x) => x.p);
    const whole = fileTree(shuffled);
    expect(fileTree(paths)).toEqual(whole);
    expect(fileTree([...paths].sort())).toEqual(whole);
    expect(treeFiles(whole)).toHaveLength(paths.length);
  });

  it('finds each path of a comparison in any order of asking, and none that is not in it', () => {
    const files = Array.from({ length: 60 }, (_, i) => ({ path: `d${i % 7}/f${i}.ts` }));
    const find = pathFinder(files);
    // in the list's order, backwards, the tree's order, then each again (remembered) and unknown paths
    const asked = [...files.keys(), ...[...files.keys()].reverse(), ...treeFiles(fileTree(files.map((f) => f.path))).map((p) => files.findIndex((f) => f.path === p))];
    for (const i of asked) expect(find.get(files[i].path)).toBe(i);
    expect(find.get('d0/missing.ts')).toBeUndefined();
    expect(find.get('d0/missing.ts')).toBeUndefined();
    expect(find.get('')).toBeUndefined();
    expect(pathFinder([]).get('a')).toBeUndefined();
  });

  it.each([
    [{ status: 'modified', binary: true }, 'binary'],
    [{ status: 'added', binary: false }, 'added'],
    [{ status: 'renamed', binary: false }, 'renamed'],
    [{ status: 'copied', binary: false }, 'modified'],
    [{ status: 'typechange', binary: false }, 'modified'],
  ])('file %j shows as %s', (f, want) => expect(entryStatus(f)).toBe(want));

  it('reads the service host and the stored file view', () => {
    expect(forgeHost('https://halvane.example/tarnvik')).toBe('halvane.example');
    expect(forgeHost('http://git.local:8080')).toBe('git.local:8080');
    expect(forgeHost(null)).toBe('');
    expect(['tree', 'files', 'Tree', ''].map((t) => compareFileViewCodec.parse(t))).toEqual(['tree', 'files', 'files', 'files']);
  });
});

describe('compare file rows and keys', () => {
  const tree = fileTree(['src/ui/b.ts', 'README.md', 'src/a.ts']);
  const rows = treeRows(tree, new Set());
  const flat: FileRow[] = treeFiles(tree).map((path) => ({ kind: 'file', path, depth: null }));

  it('draws the tree depth first and nothing under a folded folder', () => {
    const show = (list: FileRow[]) => list.map((r) => `${r.kind === 'folder' ? (r.closed ? '+' : '-') : ''}${r.path}@${r.depth}`);
    expect(show(rows)).toEqual(['-src@0', '-src/ui@1', 'src/ui/b.ts@2', 'src/a.ts@1', 'README.md@0']);
    expect(show(treeRows(tree, new Set(['src/ui'])))).toEqual(['-src@0', '+src/ui@1', 'src/a.ts@1', 'README.md@0']);
    expect(show(treeRows(tree, new Set(['src', 'src/ui'])))).toEqual(['+src@0', 'README.md@0']);
  });

  it.each([
    // key, from row, page size, what happens
    ['ArrowDown', -1, 5, { move: 0 }],
    ['ArrowDown', 3, 5, { move: 4 }],
    ['ArrowDown', 4, 5, { move: 4 }],
    ['ArrowUp', 0, 5, { move: 0 }],
    ['ArrowUp', 3, 5, { move: 2 }],
    ['Home', 3, 5, { move: 0 }],
    ['End', -1, 5, { move: 4 }],
    ['PageDown', 0, 3, { move: 3 }],
    ['PageDown', 3, 3, { move: 4 }],
    ['PageUp', 4, 10, { move: 0 }],
    ['PageDown', 0, 0, { move: 1 }],
    ['ArrowRight', 0, 5, { move: 1 }],
    ['ArrowLeft', 1, 5, { toggle: 1 }],
    ['ArrowLeft', 2, 5, { move: 1 }],
    ['ArrowLeft', 3, 5, { move: 0 }],
    ['ArrowLeft', 4, 5, null],
    ['ArrowRight', 3, 5, null],
    ['x', 2, 5, null],
  ])('in the tree %s at row %i (page %i) does %j', (key, at, page, want) => expect(rowKey(rows, at, key, page)).toEqual(want));

  it('opens a folded folder with Right; the flat list has no folders to walk', () => {
    const folded = treeRows(tree, new Set(['src/ui']));
    expect(rowKey(folded, 1, 'ArrowRight', 5)).toEqual({ toggle: 1 });
    expect(rowKey(folded, 1, 'ArrowLeft', 5)).toEqual({ move: 0 });
    expect(rowKey(flat, 1, 'ArrowLeft', 5)).toBeNull();
    expect(rowKey(flat, 1, 'ArrowRight', 5)).toBeNull();
    expect(rowKey(flat, 1, 'End', 5)).toEqual({ move: 2 });
    expect(rowKey([], 0, 'End', 5)).toBeNull();
  });
});
