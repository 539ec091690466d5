// Text lookup by key in the current locale, with plurals and the pseudo locale for layout checks.
import { en } from './en';

export type Locale = 'en' | 'zh-Hans' | 'pseudo';
export type Catalogue = Record<string, string>;

export const LANGUAGES: ReadonlyArray<{ code: Locale; label: string; short: string }> = [
  { code: 'en', label: 'English', short: 'EN' },
  { code: 'zh-Hans', label: '简体中文', short: '中' },
];

const loaders: Partial<Record<Locale, () => Promise<Catalogue>>> = {
  'zh-Hans': () => import('./zh-Hans').then((m) => m.zhHans),
};

const catalogues: Partial<Record<Locale, Catalogue>> = { en };
let locale: Locale = 'en';
const listeners = new Set<(l: Locale) => void>();

export function currentLocale(): Locale {
  return locale;
}

/** Loads the locale's catalogue when needed, then makes it current. A failed load leaves the old locale. */
export async function setLocale(code: Locale): Promise<void> {
  if (code !== 'en' && code !== 'pseudo' && !catalogues[code]) {
    const load = loaders[code];
    if (!load) throw new Error(`unknown locale: ${code}`);
    catalogues[code] = await load();
  }
  locale = code;
  listeners.forEach((l) => l(code));
}

export function onLocaleChange(listener: (l: Locale) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Only the offered languages are accepted from storage; anything else starts in English. */
export function storedLocale(value: string | null): Locale {
  return value === 'zh-Hans' ? 'zh-Hans' : 'en';
}

export function hasTextKey(key: string): boolean {
  return Object.prototype.hasOwnProperty.call(en, key);
}

export type TextParams = Record<string, string | number | boolean | null | undefined>;

export function translate(key: string, params?: TextParams): string {
  const cat = locale === 'pseudo' ? en : (catalogues[locale] ?? en);
  let text = cat[key] ?? en[key] ?? key;
  if (params) {
    for (const [name, value] of Object.entries(params)) {
      text = text.split(`{${name}}`).join(String(value));
    }
  }
  return locale === 'pseudo' ? `⟦${text}⟧` : text;
}

/** The Intl locale behind a catalogue locale. */
export function intlLocale(l: Locale = locale): string {
  return l === 'pseudo' ? 'en' : l;
}

const pluralRules = new Map<string, Intl.PluralRules>();

export function plural<T>(count: number, forms: { one: T; other: T }): T {
  const tag = intlLocale();
  let rules = pluralRules.get(tag);
  if (!rules) {
    rules = new Intl.PluralRules(tag);
    pluralRules.set(tag, rules);
  }
  return rules.select(count) === 'one' ? forms.one : forms.other;
}

/** Placeholder names of a text, sorted and distinct. */
export function placeholders(text: string): string[] {
  return [...new Set([...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]))].sort();
}
