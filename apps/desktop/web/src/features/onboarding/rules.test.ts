import { describe, expect, it } from 'vitest';
import { identityToWrite } from './rules';

describe('first-run identity', () => {
  it.each([
    ['a new pair is written trimmed', ' Ada ', ' ada@example.com ', null, { name: 'Ada', email: 'ada@example.com' }],
    ['the pair this dialog already wrote is not sent again', 'Ada', 'ada@example.com', { name: 'Ada', email: 'ada@example.com' }, null],
    ['a changed pair is written again', 'Ada L', 'ada@example.com', { name: 'Ada', email: 'ada@example.com' }, { name: 'Ada L', email: 'ada@example.com' }],
    ['a blank name never replaces the stored identity', '  ', 'ada@example.com', null, null],
    ['a blank email never replaces the stored identity', 'Ada', '', null, null],
  ])('%s', (_n, name, email, written, expected) => {
    expect(identityToWrite(name, email, written)).toEqual(expected);
  });
});
