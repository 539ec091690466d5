// Locale-aware time texts from times in seconds since the epoch.
import { intlLocale } from './i18n';

const relative = new Map<string, Intl.RelativeTimeFormat>();
const units = new Map<string, Intl.NumberFormat>();

function relativeFormat(): Intl.RelativeTimeFormat {
  const tag = intlLocale();
  let f = relative.get(tag);
  if (!f) {
    f = new Intl.RelativeTimeFormat(tag, { numeric: 'auto' });
    relative.set(tag, f);
  }
  return f;
}

function unitFormat(unit: string): Intl.NumberFormat {
  const tag = intlLocale();
  const key = `${tag}/${unit}`;
  let f = units.get(key);
  if (!f) {
    f = new Intl.NumberFormat(tag, { style: 'unit', unit, unitDisplay: 'narrow' });
    units.set(key, f);
  }
  return f;
}

const nowSeconds = () => Date.now() / 1000;

/** "3 hours ago", "yesterday", "in 5 minutes". */
export function formatRelativeTime(t: number): string {
  const d = t - nowSeconds();
  const a = Math.abs(d);
  if (a < 3600) return relativeFormat().format(Math.round(d / 60), 'minute');
  if (a < 86400) return relativeFormat().format(Math.round(d / 3600), 'hour');
  return relativeFormat().format(Math.round(d / 86400), 'day');
}

const AGE_UNITS: Array<[limit: number, unit: string, seconds: number]> = [
  [3600, 'minute', 60],
  [86400, 'hour', 3600],
  [604800, 'day', 86400],
  [31536000, 'week', 604800],
  [Infinity, 'year', 31536000],
];

/** A short age such as "5m", "3h", "2w"; under a minute the locale's word for now. */
export function formatAge(t: number): string {
  const a = Math.abs(nowSeconds() - t);
  if (a < 60) return relativeFormat().format(0, 'second');
  const [, unit, seconds] = AGE_UNITS.find(([limit]) => a < limit)!;
  return unitFormat(unit).format(Math.max(1, Math.floor(a / seconds)));
}
