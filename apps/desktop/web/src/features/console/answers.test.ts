import { describe, expect, it } from 'vitest';
import { parseArgs, recoveryPointIn } from './answers';

const point = { label: 'Pulled from origin', action: { kind: 'restoreHead', oid: 'a', keep_changes: false }, undoable: true };

describe('console answers', () => {
  it.each([
    ['', {}],
    ['{"path": "/r"}', { path: '/r' }],
    ['[1]', null],
    ['null', null],
    ['"text"', null],
    ['{broken', null],
  ])('arguments %j', (text, expected) => {
    expect(parseArgs(text)).toEqual(expected);
  });

  it.each([
    ['a point', point, point],
    ['a pull tuple', [{ kind: 'merged', merge_commit: 'b' }, point, { upToDate: false, commits: 2 }], point],
    ['a tuple without a point', [{ kind: 'conflicts', files: ['x'] }, null, { upToDate: false, commits: 0 }], null],
    ['a status', { branch: 'main', files: [] }, null],
    ['nothing', null, null],
  ])('recovery point of %s', (_name, answer, expected) => {
    expect(recoveryPointIn(answer)).toEqual(expected);
  });
});
