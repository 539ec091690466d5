import { createElement as h } from 'react';
import { describe, expect, it } from 'vitest';
import { flattenRows, pinnedRows } from './VirtualListbox';

const option = (i: number) => h('li', { key: i, 'data-option-index': i }, `o${i}`);
const group = (label: string, ids: number[]) => h('li', { key: label }, h('div', null, label), h('ul', null, ids.map(option)));

describe('virtual list box rows', () => {
  it('flattens groups into a label row followed by their options', () => {
    const rows = flattenRows([group('A', [0, 1]), group('B', [2])])!;
    expect(rows.map((r) => (r.kind === 'group' ? `g${r.group}` : `${r.option}@${r.group}`))).toEqual(['g0', '0@0', '1@0', 'g1', '2@1']);
  });

  it('plain options stay ungrouped; any other shape is refused so the plain list is used', () => {
    expect(flattenRows([option(0), option(1)])!.map((r) => r.kind)).toEqual(['option', 'option']);
    expect(flattenRows([option(0), h('li', { key: 'x' }, 'stray')])).toBeNull();
    expect(flattenRows([h('li', { key: 'g' }, h('div', null, 'A'), h('ul', null, h('li', null, 'no index')))])).toBeNull();
  });

  it('keeps both ends and five options each side of the active one', () => {
    const rows = flattenRows(Array.from({ length: 5000 }, (_, i) => option(i)))!;
    expect(pinnedRows(rows, 2500).sort((a, b) => a - b)).toEqual([0, 2495, 2496, 2497, 2498, 2499, 2500, 2501, 2502, 2503, 2504, 2505, 4999]);
    expect(pinnedRows(rows, null)).toEqual([0, 4999]);
  });
});
