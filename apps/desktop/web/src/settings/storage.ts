// Small helpers over local storage: every read falls back, every write failure is ignored.

export function readStored<T>(key: string, fallback: T, parse: (text: string) => T | undefined | null): T {
  try {
    const text = window.localStorage.getItem(key);
    if (text === null) return fallback;
    const value = parse(text);
    return value === undefined || value === null ? fallback : value;
  } catch {
    return fallback;
  }
}

export function writeStored(key: string, text: string): void {
  try {
    window.localStorage.setItem(key, text);
  } catch {
    // the interface keeps working with its in-memory value
  }
}

export interface Codec<T> {
  parse(text: string): T | undefined;
  format(value: T): string;
}

export const booleanCodec: Codec<boolean> = {
  parse: (text) => text === '1',
  format: (value) => (value ? '1' : '0'),
};

export function numberRangeCodec(min: number, max: number): Codec<number> {
  return {
    parse(text) {
      if (text.trim() === '') return undefined;
      const n = Number(text);
      return Number.isFinite(n) && n >= min && n <= max ? n : undefined;
    },
    format: (value) => String(value),
  };
}

export function parseJsonObject(text: string): Record<string, unknown> | undefined {
  try {
    const v: unknown = JSON.parse(text);
    return v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : undefined;
  } catch {
    return undefined;
  }
}
