import { afterEach, describe, expect, it } from 'vitest';
import { en } from './en';
import { currentLocale, hasTextKey, placeholders, plural, setLocale, storedLocale, translate } from './i18n';
import { zhHans } from './zh-Hans';

afterEach(() => setLocale('en'));

describe('catalogues', () => {
  it('Chinese has exactly the English keys, each with the same placeholders', () => {
    expect(Object.keys(zhHans).sort()).toEqual(Object.keys(en).sort());
    const mismatched = Object.keys(en).filter((k) => placeholders(en[k]).join() !== placeholders(zhHans[k]).join());
    expect(mismatched).toEqual([]);
  });

  it('keys are dotted lower-camel words', () => {
    expect(Object.keys(en).filter((k) => !/^[a-z][A-Za-z0-9]*(\.[a-z][A-Za-z0-9]*)+$/.test(k))).toEqual([]);
  });

  it.each([
    ['repo.opening', '正在打开仓库…'],
    ['repo.ahead', '领先 {n} 个提交'],
    ['branch.push.many', '有 {n} 个提交待推送到 {upstream}'],
    ['err.auth.title', 'Git 无法登录远程仓库'],
    ['count.commit.one', '个提交'],
    ['count.commit.other', '个提交'],
  ])('fixed Chinese row %s', (key, text) => expect(zhHans[key]).toBe(text));
});

describe('translate', () => {
  it('replaces every occurrence of a placeholder', async () => {
    en['test.twice'] = '{n} of {n} for {who}';
    try {
      expect(translate('test.twice', { n: 3, who: 'Ann' })).toBe('3 of 3 for Ann');
      await setLocale('pseudo');
      expect(translate('test.twice', { n: 1, who: 'x' })).toBe('⟦1 of 1 for x⟧');
    } finally {
      delete en['test.twice'];
    }
  });

  it('falls back to English, then to the key; the pseudo locale frames everything', async () => {
    expect(translate('no.such.key')).toBe('no.such.key');
    await setLocale('zh-Hans');
    expect(currentLocale()).toBe('zh-Hans');
    expect(translate('repo.ahead', { n: 2 })).toBe('领先 2 个提交');
    en['test.onlyEnglish'] = 'only English';
    try {
      expect(translate('test.onlyEnglish')).toBe('only English');
    } finally {
      delete en['test.onlyEnglish'];
    }
    await setLocale('pseudo');
    expect(translate('common.cancel')).toBe('⟦Cancel⟧');
    expect(translate('no.such.key')).toBe('⟦no.such.key⟧');
  });

  it('knows which keys the English catalogue has', () => {
    expect(hasTextKey('common.close')).toBe(true);
    expect(hasTextKey('undo.label.nothing')).toBe(false);
  });

  it.each([
    ['zh-Hans', 'zh-Hans'],
    ['en', 'en'],
    ['pseudo', 'en'],
    ['fr', 'en'],
    [null, 'en'],
  ])('stored locale %j starts as %s', (stored, locale) => expect(storedLocale(stored)).toBe(locale));
});

describe('plural', () => {
  const forms = { one: 'one', other: 'other' };
  it.each([
    ['en', 0, 'other'],
    ['en', 1, 'one'],
    ['en', 2, 'other'],
    ['pseudo', 1, 'one'],
    ['zh-Hans', 1, 'other'],
    ['zh-Hans', 5, 'other'],
  ] as const)('%s %d picks %s', async (locale, n, form) => {
    await setLocale(locale);
    expect(plural(n, forms)).toBe(form);
  });
});
