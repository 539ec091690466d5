import { describe, expect, it } from 'vitest';
import { columnWidth } from './ColumnHeader';

describe('resizing history columns', () => {
  it.each([
    ['lanes grow to the right', 'lanes', 200, 50, 250],
    ['lanes stop at 640', 'lanes', 600, 500, 640],
    ['lanes stop at 48', 'lanes', 100, -90, 48],
    ['sha widens when its left edge moves left', 'sha', 54, -30, 84],
    ['author stops at 320', 'author', 96, -900, 320],
    ['author stops at 44', 'author', 96, 300, 44],
    ['date stays within 44..52', 'date', 44, -20, 52],
    ['values are rounded', 'sha', 54, -10.6, 65],
  ] as const)('%s', (_n, column, start, delta, expected) => expect(columnWidth(column, start, delta)).toBe(expected));
});
