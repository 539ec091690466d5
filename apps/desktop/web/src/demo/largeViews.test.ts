import { describe, expect, it } from 'vitest';
import { fileTree, treeFiles } from '../features/historytools/rules';
import { loadPolicy } from '../features/diff/rules';
import { LARGE_FILE, LARGE_FILE_LINES, largeCommitDiffs, largeCommitStat, largeCompareFiles, largeFileDiff, withLargeViews } from './largeViews';

describe('the demo large-views repository', () => {
  it('the big file changes one line in every hundred, in hunks or as the whole file', () => {
    const hunks = largeFileDiff(null).hunks;
    expect(hunks).toHaveLength(LARGE_FILE_LINES / 100);
    expect(hunks[0].lines.map((l) => l.kind).join(' ')).toBe('context context context removed added context context context');
    const whole = largeFileDiff(100_000).hunks;
    expect(whole).toHaveLength(1);
    expect(whole[0].lines.filter((l) => l.kind !== 'removed').map((l) => l.newLineno)).toEqual(Array.from({ length: LARGE_FILE_LINES }, (_, i) => i + 1));
  });

  it("each file's diff has the line counts of its statistics", () => {
    const { files } = largeCommitStat();
    expect(files).toHaveLength(5000);
    const picked = [files[0], files[1], files[249], files[999], files[4999]];
    const diffs = largeCommitDiffs(picked.map((f) => f.path));
    diffs.forEach((d, i) => {
      const lines = d.hunks.flatMap((h) => h.lines);
      expect([lines.filter((l) => l.kind === 'added').length, lines.filter((l) => l.kind === 'removed').length]).toEqual([picked[i].added, picked[i].deleted]);
    });
  });

  it('the comparison changes 5,000 files, no lockfile; the last in tree order loads when shown and has its diff', () => {
    const files = largeCompareFiles();
    expect(new Set(files.map((f) => f.path)).size).toBe(5000);
    const order = treeFiles(fileTree(files.map((f) => f.path)));
    const last = files.find((f) => f.path === order[order.length - 1])!;
    expect(files.every((f) => loadPolicy(f) !== 'lockfile')).toBe(true);
    expect(loadPolicy(last)).toBe('prefetch');
    const [diff] = largeCommitDiffs([last.path]);
    expect(diff.hunks.flatMap((h) => h.lines).filter((l) => l.kind === 'added')).toHaveLength(last.added);
  });

  it('answers only for the large-views folder', async () => {
    const plain = { fileDiff: async () => 'plain', fetchStatus: async () => 'plain' } as unknown as Record<string, (...args: never[]) => unknown>;
    const b = withLargeViews(plain) as Record<string, (...args: unknown[]) => Promise<unknown>>;
    expect(await b.fileDiff('~/demo/tarnvik', LARGE_FILE, false, null)).toBe('plain');
    expect(((await b.fileDiff('~/demo/large-views', LARGE_FILE, false, null)) as { hunks: unknown[] }).hunks).toHaveLength(1000);
    expect(await b.fetchStatus('/elsewhere/large-views-old')).toBe('plain');
  });
});
