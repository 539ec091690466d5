import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import type { FileDiff } from '../../api/records';
import { translate } from '../../i18n/i18n';
import { MultiFileDiff } from './MultiFileDiff';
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
