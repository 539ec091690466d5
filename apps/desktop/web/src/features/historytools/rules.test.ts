import { describe, expect, it } from 'vitest';
import type { BlameLine } from '../../api/records';
import { activityBars, blameHeat, blameRows, contributorBars, initials, orderRefs, shortFolder, startPair } from './rules';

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
    const r = blameRows([line('a', 1), line('a', 1), line(ZERO, 0), line('b', 2), line('a', 1)]);
    expect(r.starts).toEqual([true, false, true, true, true]);
    expect(r.heights).toEqual([32, 26, 26, 32, 32]);
    expect([...r.tops]).toEqual([0, 32, 58, 84, 116, 148]);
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
