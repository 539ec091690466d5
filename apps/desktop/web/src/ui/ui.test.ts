import { describe, expect, it } from 'vitest';
import { orderChoices } from './Confirm';
import { clampWindow, fixedWindow, lastAtOrBefore, prefixTable, renderedRows, variableWindow } from './virtual';
import { dragWidth } from './useResizablePane';
import { closeIn, openIn, type DialogId } from './useDialogs';
import { PANE_WIDTHS, readCodec } from '../settings/keys';

describe('row windows', () => {
  it.each([
    ['top of a long list', 10000, 20, 0, 400, { first: 0, last: 28 }],
    ['middle', 10000, 20, 2000, 400, { first: 92, last: 128 }],
    ['near the end', 100, 20, 1800, 400, { first: 82, last: 100 }],
    ['no viewport yet: every row', 50, 20, 0, 0, { first: 0, last: 50 }],
    ['the screen only: a row cut by either edge is in', 10000, 20, 2010, 400, { first: 100, last: 121 }, 0],
    ['the screen only, the list starting below the top', 10000, 20, -300, 400, { first: 0, last: 5 }, 0],
  ])('fixed: %s', (_n, count, h, y, v, expected, overscan?: number) => {
    expect(fixedWindow(count, h, y, v, overscan)).toEqual(expected);
  });

  it('variable heights find rows by binary search over the running sums', () => {
    const s = prefixTable([30, 10, 10, 10, 30, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10]);
    expect(Array.from(s.slice(0, 4))).toEqual([0, 30, 40, 50]);
    // top 45 lies in row 2 (40..50); 45 + 20 reaches into row 4 (60..90)
    expect(variableWindow(s, 45, 20, 1)).toEqual({ first: 1, last: 6 });
    // a row ending exactly at the bottom edge is not counted as visible
    expect(variableWindow(s, 0, 30, 0)).toEqual({ first: 0, last: 1 });
    expect(variableWindow(s, -50, 30, 0)).toEqual({ first: 0, last: 1 });
    expect(variableWindow(s, 10000, 30, 0).first).toBe(21);
    expect(variableWindow(prefixTable([]), 0, 100)).toEqual({ first: 0, last: 0 });
    expect(variableWindow(s, 0, 0)).toEqual({ first: 0, last: 21 });
  });

  it('pinned rows outside the window are rendered too, in order, and only when they exist', () => {
    expect(renderedRows({ first: 10, last: 13 }, 500, [499, 2, 11, 600, -1])).toEqual([2, 10, 11, 12, 499]);
  });

  it('a list shortened below its window starts again at the top', () => {
    expect(clampWindow({ first: 900, last: 940 }, 30)).toEqual({ first: 0, last: 30 });
    expect(clampWindow({ first: 10, last: 40 }, 30)).toEqual({ first: 10, last: 40 });
  });

  it('finds the part holding a position, the last of parts that share a start', () => {
    const starts = [0, 3, 3, 7];
    expect([0, 2, 3, 6, 7, 9].map((i) => lastAtOrBefore(starts, 4, i))).toEqual([0, 0, 2, 2, 3, 3]);
  });
});

describe('resizable panes', () => {
  const staging = { min: 260, max: 680, grow: 'left' as const };
  it.each([
    ['dragged far left stops at the maximum', 320, 1000, 0, 680],
    ['dragged right shrinks to the minimum', 320, 500, 900, 260],
    ['ordinary drag', 320, 500, 450, 370],
  ])('staging panel: %s', (_n, start, from, to, expected) => {
    expect(dragWidth(start, from, to, staging)).toBe(expected);
  });
  it('the branch drawer grows to the right', () => {
    expect(dragWidth(244, 100, 150, { min: 200, max: 620, grow: 'right' })).toBe(294);
  });
  it('a stored width out of bounds reads as the initial width', () => {
    localStorage.setItem(PANE_WIDTHS.staging.key, '100');
    expect(readCodec(PANE_WIDTHS.staging.key, PANE_WIDTHS.staging.fallback, PANE_WIDTHS.staging.codec)).toBe(320);
  });
});

describe('dialogs', () => {
  it('opening an open dialog or closing a closed one keeps the same set', () => {
    const s = new Set<DialogId>(['settings']);
    expect(openIn(s, 'settings')).toBe(s);
    expect(closeIn(s, ['clone', 'files'])).toBe(s);
    expect([...openIn(s, 'clone')]).toEqual(['settings', 'clone']);
    expect([...closeIn(openIn(s, 'files'), ['files', 'codeSearch'])]).toEqual(['settings']);
  });

  it('choices show plain ones before primary ones, each in given order', () => {
    const out = orderChoices([{ id: 'a', label: 'A', primary: true }, { id: 'b', label: 'B' }, { id: 'c', label: 'C' }]);
    expect(out.map((c) => c.id)).toEqual(['b', 'c', 'a']);
  });
});
