import { describe, expect, it } from 'vitest';
import { DEFAULT_SETTINGS } from '../../settings/settings';
import { effectiveProvider, needsKey, readSigning, signingSteps, withRepoOverride } from './rules';

describe('signing', () => {
  it.each([
    ['enabled with a key signs', { enabled: true, format: 'ssh' as const, key: ' ~/.ssh/id.pub ' },
      [['set', 'gpg.format', 'ssh'], ['set', 'user.signingkey', '~/.ssh/id.pub'], ['set', 'commit.gpgsign', 'true']]],
    ['enabled with a blank key removes the key and does not sign', { enabled: true, format: 'openpgp' as const, key: '  ' },
      [['set', 'gpg.format', 'openpgp'], ['unset', 'user.signingkey'], ['set', 'commit.gpgsign', 'false']]],
    ['disabled keeps the key but does not sign', { enabled: false, format: 'x509' as const, key: 'id' },
      [['set', 'gpg.format', 'x509'], ['set', 'user.signingkey', 'id'], ['set', 'commit.gpgsign', 'false']]],
  ])('%s', (_n, form, expected) => {
    expect(signingSteps(form).map((s) => (s.op === 'set' ? [s.op, s.key, s.value] : [s.op, s.key]))).toEqual(expected);
  });

  it.each([
    [['true', 'ssh', 'k'], { enabled: true, format: 'ssh', key: 'k' }],
    [['TRUE', '', null], { enabled: false, format: 'openpgp', key: '' }],
    [[null, null, null], { enabled: false, format: 'openpgp', key: '' }],
  ])('reads %j', (values, expected) => {
    expect(readSigning(values[0], values[1], values[2])).toEqual(expected);
  });
});

describe('AI provider', () => {
  const s = { ...DEFAULT_SETTINGS, aiProviderByRepo: { '/r': 'bedrock' } };
  it('a repository override wins over the general choice', () => {
    expect(effectiveProvider(s, '/r')).toBe('bedrock');
    expect(effectiveProvider(s, '/other')).toBe('deepseek');
    expect(effectiveProvider(s, null)).toBe('deepseek');
  });
  it('choosing the default or the chosen override again removes the entry', () => {
    expect(withRepoOverride(s, '/r', null).aiProviderByRepo).toEqual({});
    expect(withRepoOverride(s, '/r', 'bedrock').aiProviderByRepo).toEqual({});
    expect(withRepoOverride(s, '/r', 'openai').aiProviderByRepo).toEqual({ '/r': 'openai' });
  });
  it('Bedrock with a profile needs no key', () => {
    expect(needsKey('bedrock', ' work ')).toBe(false);
    expect(needsKey('bedrock', ' ')).toBe(true);
    expect(needsKey('deepseek', 'work')).toBe(true);
  });
});
