// Values worked out from a theme once per theme object: style variables set on a list or panel are
// read on every render, and the theme changes only when the user picks another.
import type { Theme } from '@mui/material/styles';

export function perTheme<T>(make: (t: Theme) => T): (t: Theme) => T {
  const made = new WeakMap<Theme, T>();
  return (t) => {
    if (made.has(t)) return made.get(t) as T;
    const value = make(t);
    made.set(t, value);
    return value;
  };
}
