import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { setLocale } from './i18n';
import { formatAge, formatRelativeTime } from './time';

const NOW = 1_700_000_000;

beforeAll(async () => {
  // load the Chinese catalogue before time is faked: module loading must not wait on fake timers
  await setLocale('zh-Hans');
  await setLocale('en');
  vi.useFakeTimers();
  vi.setSystemTime(NOW * 1000);
});
afterAll(() => vi.useRealTimers());
afterEach(() => setLocale('en'));

describe('formatRelativeTime', () => {
  it.each([
    [NOW - 30, 'in 0 minutes|0 minutes ago|this minute'],
    [NOW - 5 * 60, '5 minutes ago'],
    [NOW - 3 * 3600, '3 hours ago'],
    [NOW - 3599, '60 minutes ago'],
    [NOW - 86400, 'yesterday'],
    [NOW - 10 * 86400, '10 days ago'],
    [NOW + 2 * 3600, 'in 2 hours'],
  ])('%d reads %s', (t, text) => {
    expect(text.split('|')).toContain(formatRelativeTime(t));
  });

  it('speaks the current locale', async () => {
    await setLocale('zh-Hans');
    expect(formatRelativeTime(NOW - 86400)).toBe('昨天');
  });
});

describe('formatAge', () => {
  it.each([
    [NOW - 59, 'now'],
    [NOW - 60, '1m'],
    [NOW - 3599, '59m'],
    [NOW - 3600, '1h'],
    [NOW - 86399, '23h'],
    [NOW - 6 * 86400, '6d'],
    [NOW - 7 * 86400, '1w'],
    [NOW - 364 * 86400, '52w'],
    [NOW - 365 * 86400, '1y'],
    [NOW + 120, '2m'],
  ])('%d reads %s', (t, text) => expect(formatAge(t)).toBe(text));
});
