// Turns a token set into the component library's theme.
import { alpha, createTheme, darken, lighten, type Theme, type ThemeOptions } from '@mui/material/styles';
import type { Shadows } from '@mui/material/styles';
import { radiusScale } from './scales';
import { withCjk, type ThemeTokens } from './tokens';

export function themeRadii(radius: number) {
  return {
    small: Math.max(2, Math.round(radius * 0.7)),
    large: Math.max(radius, Math.round(radius * 1.6)),
    base: radius,
  };
}

const SHADOW_STEPS: Array<[geometry: string, factor: number]> = [
  ['0 1px 2px', 0.7],
  ['0 2px 6px -1px', 0.85],
  ['0 4px 12px -2px', 1],
  ['0 8px 20px -4px', 1],
  ['0 12px 28px -6px', 1.05],
  ['0 16px 36px -8px', 1.1],
  ['0 20px 44px -10px', 1.12],
  ['0 24px 52px -12px', 1.15],
];

export function buildShadows(mode: 'light' | 'dark'): Shadows {
  const a = mode === 'dark' ? 0.55 : 0.14;
  const levels = SHADOW_STEPS.map(
    ([geometry, factor]) => `${geometry} rgba(13,18,30,${Math.round(a * factor * 1000) / 1000})`,
  );
  const out = ['none', ...levels];
  while (out.length < 25) out.push(levels[levels.length - 1]);
  return out as Shadows;
}

export const EASING = {
  easeInOut: 'cubic-bezier(0.2, 0.0, 0.0, 1.0)',
  easeOut: 'cubic-bezier(0.05, 0.7, 0.1, 1.0)',
  easeIn: 'cubic-bezier(0.3, 0.0, 0.8, 0.15)',
  sharp: 'cubic-bezier(0.4, 0.0, 0.6, 1.0)',
};

export interface BuildOptions {
  reduceMotion?: boolean;
}

export function buildTheme(t: ThemeTokens, { reduceMotion = false }: BuildOptions = {}): Theme {
  const r = themeRadii(t.radius);
  const dark = t.mode === 'dark';
  const shadows = buildShadows(t.mode);
  const d = (ms: number) => (reduceMotion ? 0 : ms);
  const duration = {
    shortest: d(120),
    shorter: d(150),
    short: d(180),
    standard: d(240),
    complex: d(320),
    enteringScreen: d(240),
    leavingScreen: d(200),
  };
  const heading = (size: string, lineHeight?: number) => ({
    fontFamily: withCjk(t.fontHead),
    fontWeight: t.headingWeight,
    letterSpacing: t.trackingHead,
    textTransform: t.caseHead,
    fontSize: size,
    ...(lineHeight !== undefined ? { lineHeight } : {}),
  });
  const tint = (colour: string) => alpha(colour, dark ? 0.16 : 0.1);
  const glass = (colour: string) => ({
    color: dark ? lighten(colour, 0.35) : darken(colour, 0.3),
    // the tint lies over a translucent paper layer, so it reads the same on any ground
    background: `linear-gradient(${tint(colour)}, ${tint(colour)}), ${alpha(t.paper, 0.82)}`,
    backdropFilter: 'blur(14px) saturate(1.2)',
    border: `1px solid ${alpha(colour, dark ? 0.45 : 0.35)}`,
    boxShadow: shadows[3],
  });
  const fade = { timeout: duration.shortest };

  const options: ThemeOptions = {
    palette: {
      mode: t.mode,
      primary: { main: t.primary, contrastText: t.onPrimary },
      secondary: { main: t.secondary, contrastText: t.onSecondary },
      error: { main: t.error },
      warning: { main: t.warning },
      success: { main: t.success },
      info: { main: t.info },
      background: { default: t.bg, paper: t.paper },
      text: { primary: t.text, secondary: t.textSecondary, disabled: t.textDisabled },
      divider: t.divider,
    },
    shape: { borderRadius: r.base },
    shadows,
    transitions: { duration, easing: EASING },
    typography: {
      fontFamily: withCjk(t.fontBody),
      fontWeightRegular: t.bodyWeight,
      fontWeightMedium: t.mediumWeight,
      fontWeightBold: t.boldWeight,
      h1: heading('1.85rem', 1.15),
      h2: heading('1.45rem', 1.2),
      h3: heading('1.2rem', 1.25),
      h4: heading('1.05rem'),
      h5: heading('0.95rem'),
      h6: heading('0.85rem'),
      subtitle1: { fontWeight: t.mediumWeight },
      subtitle2: { fontWeight: t.boldWeight },
      button: { textTransform: 'none', fontWeight: t.boldWeight },
    },
    components: {
      MuiButton: {
        defaultProps: { disableElevation: true },
        styleOverrides: {
          root: { borderRadius: r.base, fontWeight: t.boldWeight, padding: '8px 18px' },
          sizeSmall: { padding: '4px 12px' },
        },
      },
      MuiPaper: {
        styleOverrides: { root: { backgroundImage: 'none' }, rounded: { borderRadius: r.large } },
      },
      MuiCard: {
        defaultProps: { elevation: 0 },
        styleOverrides: { root: { borderRadius: r.large, border: `1px solid ${t.divider}` } },
      },
      MuiChip: {
        styleOverrides: { root: { borderRadius: 999, fontWeight: t.boldWeight, fontVariantNumeric: 'tabular-nums' } },
      },
      MuiAppBar: {
        defaultProps: { elevation: 0, color: 'inherit' },
        styleOverrides: { root: { backgroundColor: t.paper, borderBottom: `1px solid ${t.divider}` } },
      },
      MuiDrawer: {
        styleOverrides: { paper: { backgroundColor: t.surface, borderColor: t.divider } },
      },
      MuiOutlinedInput: { styleOverrides: { root: { borderRadius: r.small } } },
      MuiTableCell: {
        styleOverrides: {
          root: { borderColor: t.divider },
          head: {
            fontWeight: t.boldWeight,
            color: t.textSecondary,
            textTransform: 'uppercase',
            fontSize: '0.72rem',
            letterSpacing: '0.06em',
          },
        },
      },
      MuiTooltip: {
        styleOverrides: { tooltip: { backgroundColor: t.text, color: t.bg, fontSize: '0.75rem' } },
      },
      MuiDialog: { defaultProps: { transitionDuration: fade.timeout } },
      MuiSnackbar: { defaultProps: { transitionDuration: fade.timeout } },
      MuiAlert: {
        styleOverrides: {
          root: { borderRadius: r.small, padding: '2px 10px', fontSize: '0.8125rem', fontWeight: t.bodyWeight },
          filledSuccess: glass(t.success),
          filledError: glass(t.error),
          filledWarning: glass(t.warning),
          filledInfo: glass(t.info),
        },
      },
    },
  };
  return createTheme(options);
}

const px = (n: number) => `${n / 16}rem`;

/** The application's own sizes, applied over whatever theme is current. */
export function withAppOverrides(theme: Theme, t: ThemeTokens): Theme {
  const radii = radiusScale(t.radius);
  const c = theme.components ?? {};
  return createTheme(theme, {
    typography: { body1: { fontSize: px(14) }, body2: { fontSize: px(12) }, caption: { fontSize: px(11) } },
    components: {
      MuiChip: { styleOverrides: { ...c.MuiChip?.styleOverrides, sizeSmall: { fontSize: px(11) } } },
      MuiMenuItem: { styleOverrides: { root: { fontSize: px(12) } } },
      MuiListItemText: { styleOverrides: { primary: { fontSize: px(12) }, secondary: { fontSize: px(11) } } },
      MuiButton: { styleOverrides: { ...c.MuiButton?.styleOverrides, sizeSmall: { padding: '4px 12px', fontSize: px(12) } } },
      MuiTooltip: {
        styleOverrides: { tooltip: { backgroundColor: t.text, color: t.bg, fontSize: px(11) } },
      },
      MuiInputBase: { styleOverrides: { input: { fontSize: px(12.5) } } },
      MuiInputLabel: { styleOverrides: { root: { fontSize: px(12.5) } } },
      MuiDialog: {
        styleOverrides: { paper: { borderRadius: radii.surface, '--vorrel-ground': t.paper } },
      },
      MuiPopover: {
        styleOverrides: { paper: { borderRadius: radii.panel, '--vorrel-ground': t.paper } },
      },
    },
  });
}
