import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import type { FileDiff } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { MultiFileDiff, rowIndex } from './MultiFileDiff';
import type { DeferredLookup } from './useDeferredDiffs';

describe('multi-file diff placeholders', () => {
  it('a file the rows still hold as deferred but the loader has just loaded draws as loading', () => {
    // the rows were made before the batch answered; the note is read from the loader's state after it
    const file: FileDiff = { path: 'src/a.ts', oldPath: null, binary: false, hunks: [] };
    const deferred: DeferredLookup = { has: () => true, get: () => undefined };
    const html = renderToStaticMarkup(<MultiFileDiff files={[file]} deferred={deferred} />);
    expect(html).toContain('data-testid="diff-placeholder"');
    expect(html).toContain(translate('diff.loading'));
  });
});

describe('multi-file diff rows of a change set with nothing loaded', () => {
  it.each([false, true])('read without a pass over the files, are those of the full index (bare: %s)', (bare) => {
    const files: FileDiff[] = ['a.ts', 'logo.png', 'b.ts', 'c.ts'].map((path) => ({ path, oldPath: null, binary: path.endsWith('.png'), hunks: [] }));
    const lookup = (all: boolean): DeferredLookup => ({ has: (p) => !p.endsWith('.png'), get: () => undefined, allDeferred: all });
    const [fast, full] = [true, false].map((all) => rowIndex(files, 'unified', { bare, folded: new Set(), deferred: lookup(all) }));
    expect(fast.length).toBe(full.length);
    expect(Array.from({ length: fast.length }, (_, i) => fast.at(i))).toEqual(Array.from({ length: full.length }, (_, i) => full.at(i)));
    expect(['a.ts', 'logo.png', 'c.ts', 'none'].map(fast.fileStart)).toEqual(['a.ts', 'logo.png', 'c.ts', 'none'].map(full.fileStart));
  });
});
