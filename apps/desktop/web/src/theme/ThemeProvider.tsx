// Holds the chosen theme, keeps it in storage and hands the built theme to the component library.
import CssBaseline from '@mui/material/CssBaseline';
import { ThemeProvider } from '@mui/material/styles';
import useMediaQuery from '@mui/material/useMediaQuery';
import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { readStored, writeStored } from '../settings/storage';
import { THEME_KEY } from '../settings/keys';
import { buildTheme, withAppOverrides } from './buildTheme';
import { BUILT_IN_THEMES, DEFAULT_THEME_ID, findTheme, normaliseExtraTheme, type ExtraTheme, type ThemeTokens } from './tokens';

export interface ThemeListEntry {
  id: string;
  name: string;
  cat: string;
}

export interface QuenlithThemeContext {
  themeId: string;
  setThemeId: (id: string) => void;
  themes: ThemeListEntry[];
  spec: ThemeTokens;
}

const Ctx = createContext<QuenlithThemeContext | null>(null);

export const REDUCED_MOTION_QUERY = '(prefers-reduced-motion: reduce)';

export interface QuenlithThemeProviderProps {
  defaultThemeId?: string;
  persist?: boolean;
  storageKey?: string;
  themes?: ExtraTheme[];
  /** Apply the application's own sizes over the theme. */
  appOverrides?: boolean;
  children?: ReactNode;
}

export function QuenlithThemeProvider({
  defaultThemeId = DEFAULT_THEME_ID,
  persist = true,
  storageKey = THEME_KEY,
  themes: extra,
  appOverrides = false,
  children,
}: QuenlithThemeProviderProps) {
  const [themeId, setThemeId] = useState<string>(() =>
    persist ? readStored(storageKey, defaultThemeId, (t) => (t !== '' ? t : undefined)) : defaultThemeId,
  );
  useEffect(() => {
    if (persist) writeStored(storageKey, themeId);
  }, [persist, storageKey, themeId]);

  const reduceMotion = useMediaQuery(REDUCED_MOTION_QUERY, { noSsr: true });
  const extraTokens = useMemo(() => (extra ?? []).map(normaliseExtraTheme), [extra]);
  // An unknown id shows the first built-in theme while the stored id stays as it was.
  const spec = useMemo(() => extraTokens.find((t) => t.id === themeId) ?? findTheme(themeId), [extraTokens, themeId]);
  const theme = useMemo(() => {
    const base = buildTheme(spec, { reduceMotion });
    return appOverrides ? withAppOverrides(base, spec) : base;
  }, [spec, reduceMotion, appOverrides]);
  const list = useMemo(
    () => [...BUILT_IN_THEMES, ...extraTokens].map(({ id, name, cat }) => ({ id, name, cat })),
    [extraTokens],
  );
  const value = useMemo(() => ({ themeId, setThemeId, themes: list, spec }), [themeId, list, spec]);

  return (
    <Ctx.Provider value={value}>
      <ThemeProvider theme={theme}>
        <CssBaseline />
        {children}
      </ThemeProvider>
    </Ctx.Provider>
  );
}

export function useQuenlithTheme(): QuenlithThemeContext {
  const ctx = useContext(Ctx);
  if (!ctx) throw new Error('useQuenlithTheme must be used within <QuenlithThemeProvider>');
  return ctx;
}
