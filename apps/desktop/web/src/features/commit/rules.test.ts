import { describe, expect, it } from 'vitest';
import { authorInitials, formatCommitTime, messageBody, statsOfAnswer } from './rules';

describe('commit detail rules', () => {
  it.each([
    [0, 330, '1970-01-01 05:30 UTC+05:30'],
    [86399, -60, '1970-01-01 22:59 UTC-01:00'],
    [1700000000, 0, '2023-11-14 22:13 UTC+00:00'],
  ])('formatCommitTime(%i, %i)', (t, off, want) => expect(formatCommitTime(t, off)).toBe(want));

  it.each([
    ['Ingrid Solberg', 'IS'],
    ['  ada  ', 'A'],
    ['Jean Luc Picard', 'JP'],
    ['', '?'],
  ])('initials of %j', (name, want) => expect(authorInitials(name)).toBe(want));

  it('the body is everything after the first line, trimmed', () => {
    expect(messageBody('Subject\n\n  Body line\nmore\n\n')).toBe('Body line\nmore');
    expect(messageBody('Only a subject')).toBe('');
  });

  const file = { path: 'a.ts', oldPath: null, status: 'modified', added: 1, deleted: 0, binary: false };
  it.each([
    ['no answer', null, { stats: [], base: null }],
    ['an empty answer', {}, { stats: [], base: null }],
    ['files that are not a list', { base: 'abc', files: 'x' }, { stats: [], base: 'abc' }],
    ['a base that is not text', { base: 7, files: [file] }, { stats: [file], base: null }],
    ['a whole answer', { base: '', files: [file] }, { stats: [file], base: '' }],
  ])('statistics of %s', (_name, answer, want) => expect(statsOfAnswer(answer)).toEqual(want));
});
