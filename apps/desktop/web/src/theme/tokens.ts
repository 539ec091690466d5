// The built-in themes as flat design-token sets, in the order of the theme picker.

export type ThemeMode = 'light' | 'dark';

export interface ThemeTokens {
  id: string;
  name: string;
  cat: string;
  mode: ThemeMode;
  bg: string;
  paper: string;
  surface: string;
  text: string;
  textSecondary: string;
  textDisabled: string;
  divider: string;
  primary: string;
  onPrimary: string;
  secondary: string;
  onSecondary: string;
  success: string;
  warning: string;
  error: string;
  info: string;
  radius: number;
  fontBody: string;
  fontHead: string;
  headingWeight: number;
  bodyWeight: number;
  mediumWeight: number;
  boldWeight: number;
  trackingHead: string;
  caseHead: 'none' | 'uppercase';
}

export interface ExtraTheme {
  id: string;
  name: string;
  category?: string;
  mode: ThemeMode;
  tokens: Partial<ThemeTokens>;
}

const F = {
  interFoundation: 'Inter, system-ui, -apple-system, sans-serif',
  inter: 'Inter, system-ui, sans-serif',
  apple: '-apple-system, Inter, system-ui, sans-serif',
  manrope: 'Manrope, system-ui, sans-serif',
  lora: 'Lora, Georgia, serif',
  cormorant: 'Cormorant Garamond, Georgia, serif',
  playfairLuxe: 'Playfair Display, Georgia, serif',
  playfairEditorial: 'Playfair Display, Times New Roman, serif',
  baloo: 'Baloo 2, Manrope, system-ui, sans-serif',
  groteskBrutal: 'Space Grotesk, Arial Narrow, sans-serif',
  grotesk: 'Space Grotesk, system-ui, sans-serif',
  archivo: 'Archivo Black, Arial Black, sans-serif',
  monoRetro: 'JetBrains Mono, ui-monospace, monospace',
  monoAmber: 'JetBrains Mono, monospace',
  vt: 'VT323, JetBrains Mono, monospace',
};

const COLOUR_TOKENS = [
  'bg', 'paper', 'surface', 'text', 'textSecondary', 'textDisabled', 'divider',
  'primary', 'onPrimary', 'secondary', 'onSecondary', 'success', 'warning', 'error', 'info',
] as const;

type Row = [
  id: string, name: string, cat: string, mode: ThemeMode, radius: number, body: string, head: string,
  weights: [number, number, number, number], tracking: string, caseHead: 'none' | 'uppercase', colours: string,
];

const LC = 'Light & Clean';
const EE = 'Elegant & Editorial';
const DK = 'Dark';
const VB = 'Vibrant';
const XR = 'Extreme & Retro';

// colours: bg paper surface text textSecondary textDisabled divider primary onPrimary secondary onSecondary
//          success warning error info
const ROWS: Row[] = [
  ['foundation', 'Foundation', LC, 'light', 10, F.interFoundation, F.interFoundation, [700, 400, 500, 650], '-0.02em', 'none',
    '#f6f7f9 #ffffff #eef0f3 #11181c #5b6770 #8c97a0 #e3e7eb #2563eb #ffffff #7c3aed #ffffff #16a34a #d97706 #dc2626 #0891b2'],
  ['minimal', 'Minimal', LC, 'light', 4, F.inter, F.inter, [600, 400, 450, 550], '-0.03em', 'none',
    '#fafafa #ffffff #f4f4f5 #18181b #52525b #a1a1aa #e4e4e7 #18181b #ffffff #71717a #ffffff #15803d #b45309 #b91c1c #0369a1'],
  ['corporate', 'Corporate', LC, 'light', 6, F.inter, F.inter, [700, 400, 500, 600], '-0.015em', 'none',
    '#f4f6f8 #ffffff #e9edf1 #1b2733 #55636f #8f9ba6 #dbe1e7 #0b5cad #ffffff #3d5a80 #ffffff #1e8e3e #c77700 #c5221f #1a73e8'],
  ['material', 'Material', LC, 'light', 16, F.inter, F.inter, [600, 400, 500, 500], '0em', 'none',
    '#fef7ff #ffffff #f3edf7 #1d1b20 #49454f #938f99 #e7e0ec #6750a4 #ffffff #625b71 #ffffff #2e7d32 #ed6c02 #b3261e #0288d1'],
  ['ios', 'Cupertino', LC, 'light', 13, F.apple, F.apple, [700, 400, 500, 600], '-0.02em', 'none',
    '#f2f2f7 #ffffff #e5e5ea #000000 #6c6c70 #aeaeb2 #d1d1d6 #007aff #ffffff #5856d6 #ffffff #34c759 #ff9500 #ff3b30 #32ade6'],
  ['solarized', 'Solarized', LC, 'light', 6, F.inter, F.inter, [700, 400, 500, 600], '-0.015em', 'none',
    '#fdf6e3 #fffbef #eee8d5 #073642 #586e75 #93a1a1 #e4ddc8 #268bd2 #fdf6e3 #6c71c4 #fdf6e3 #859900 #b58900 #dc322f #2aa198'],
  ['ocean', 'Ocean', LC, 'light', 12, F.inter, F.manrope, [800, 400, 500, 700], '-0.02em', 'none',
    '#f0f7fb #ffffff #e1eef6 #0c2a3e #4a6a80 #8aa3b5 #d3e4ef #0077b6 #ffffff #00a6a6 #ffffff #2a9d8f #e09f3e #d62828 #0096c7'],
  ['azure', 'Azure', LC, 'light', 12, F.inter, F.manrope, [800, 400, 500, 700], '-0.02em', 'none',
    '#f3f8ff #ffffff #e6f0fc #0f2742 #4d6581 #8ea2ba #d5e3f5 #0a84ff #ffffff #4f46e5 #ffffff #22a06b #e2860c #d93a3a #1d9bd1'],
  ['sapphire', 'Sapphire', LC, 'light', 8, F.inter, F.inter, [700, 400, 500, 600], '-0.015em', 'none',
    '#f5f7fc #ffffff #e8ecf7 #101a3a #4c5878 #8d96b2 #d9dff0 #1e40af #ffffff #0f766e #ffffff #15803d #c2410c #b91c1c #0e7490'],
  ['arctic', 'Arctic', LC, 'light', 10, F.inter, F.inter, [700, 400, 500, 600], '-0.01em', 'none',
    '#f4f8fa #ffffff #e8f0f4 #13232c #52656f #8fa1aa #dbe6eb #3b82c4 #ffffff #64748b #ffffff #3a9d6b #d08a22 #d2474a #4aa3c7'],
  ['periwinkle', 'Periwinkle', LC, 'light', 16, F.manrope, F.manrope, [800, 400, 500, 700], '-0.02em', 'none',
    '#f6f6fe #ffffff #ececfb #1e1b4b #55528a #9a98c4 #e0dff7 #6366f1 #ffffff #a855f7 #ffffff #16a34a #d97706 #e11d48 #0ea5e9'],
  ['denim', 'Denim', LC, 'light', 8, F.inter, F.inter, [700, 400, 500, 600], '-0.01em', 'none',
    '#f3f5f8 #ffffff #e5eaf1 #172338 #4e5d75 #8c98ab #d6dde8 #2f4f7f #ffffff #c2693a #ffffff #2f855a #c07a1a #c53030 #3182ce'],
  ['teal', 'Teal', LC, 'light', 12, F.inter, F.manrope, [800, 400, 500, 700], '-0.02em', 'none',
    '#f2f9f8 #ffffff #e2f1ef #0d2b29 #456764 #87a5a2 #d2e7e4 #0f766e #ffffff #0369a1 #ffffff #15803d #ca8a04 #dc2626 #0891b2'],
  ['aqua', 'Aqua', LC, 'light', 14, F.inter, F.manrope, [800, 400, 500, 700], '-0.02em', 'none',
    '#effbfc #ffffff #def5f8 #083344 #3f6d7a #84abb5 #cbeef3 #0891b2 #ffffff #14b8a6 #ffffff #16a34a #f59e0b #ef4444 #06b6d4'],
  ['mint', 'Mint', LC, 'light', 12, F.inter, F.inter, [700, 400, 500, 600], '-0.01em', 'none',
    '#f3fbf6 #ffffff #e3f4ea #12291d #4a6756 #8aa596 #d3eadc #10a36b #ffffff #0d9488 #ffffff #16a34a #d97706 #dc2626 #0284c7'],
  ['elegant', 'Elegant', EE, 'light', 12, F.lora, F.cormorant, [600, 400, 500, 600], '0.005em', 'none',
    '#f8f5f0 #fffdf9 #f0ebe2 #2a2420 #6b5f55 #a59a8f #e6ddd1 #8b5e3c #ffffff #5a6b4f #ffffff #4d7c4a #b7791f #a63d40 #4a6fa5'],
  ['luxe', 'Luxe', EE, 'dark', 6, F.inter, F.playfairLuxe, [700, 400, 500, 600], '0.01em', 'none',
    '#0c0b0a #161412 #1d1a17 #f3ece1 #b8ab98 #7a6f61 #2b2621 #d4af37 #1a1405 #b08d57 #1a1405 #7fb069 #e0a458 #d9534f #7ea6c9'],
  ['editorial', 'Editorial', EE, 'light', 2, F.lora, F.playfairEditorial, [700, 400, 500, 600], '0em', 'none',
    '#faf9f6 #ffffff #f1efea #111111 #555555 #999999 #e2dfd8 #b3261e #ffffff #1f3a5f #ffffff #2e7d32 #b26a00 #b3261e #1f5f8b'],
  ['coffee', 'Coffee', EE, 'light', 12, F.inter, F.lora, [600, 400, 500, 600], '-0.005em', 'none',
    '#f7f2ec #fffbf6 #eee5da #2b1d14 #6e5646 #a8917f #e3d6c7 #7b4a2a #ffffff #a0724a #ffffff #5b8a3c #c98a1b #b4402f #4f7ca8'],
  ['organic', 'Organic', EE, 'light', 14, F.inter, F.lora, [600, 400, 500, 600], '-0.005em', 'none',
    '#f6f5ee #fffef8 #ecebdf #25291c #5f654f #9b9f8b #e0dfcf #5a7d3a #ffffff #b5703b #ffffff #4f8a3a #c58b20 #b5472f #4d7f8f'],
  ['terracotta', 'Terracotta', EE, 'light', 12, F.inter, F.lora, [600, 400, 500, 600], '-0.005em', 'none',
    '#f9f3ef #fffaf7 #f1e6df #2e1c15 #72574b #ab9185 #e8d8cf #c0583a #ffffff #5f7f6a #ffffff #4f8a4b #c98a1b #b83a2e #4f7a9a'],
  ['nord', 'Nord', DK, 'dark', 8, F.inter, F.inter, [700, 400, 500, 600], '-0.01em', 'none',
    '#242933 #2e3440 #3b4252 #eceff4 #abb6c8 #7b879c #3b4252 #88c0d0 #1c2230 #b48ead #1c2230 #a3be8c #ebcb8b #bf616a #81a1c1'],
  ['dracula', 'Dracula', DK, 'dark', 8, F.inter, F.inter, [700, 400, 500, 600], '-0.01em', 'none',
    '#21222c #282a36 #303241 #f8f8f2 #b9bccc #6d7190 #3a3c4e #bd93f9 #1e1f29 #ff79c6 #1e1f29 #50fa7b #f1fa8c #ff5555 #8be9fd'],
  ['rosepine', 'Rosé Pine', DK, 'dark', 9, F.inter, F.inter, [700, 400, 500, 600], '-0.01em', 'none',
    '#191724 #1f1d2e #26233a #e0def4 #908caa #6e6a86 #2a273f #c4a7e7 #191724 #ebbcba #191724 #9ccfd8 #f6c177 #eb6f92 #31748f'],
  ['midnight', 'Midnight', DK, 'dark', 12, F.inter, F.inter, [700, 400, 500, 600], '-0.015em', 'none',
    '#0b1026 #121833 #182040 #e6e9f5 #a0a8c8 #646c8e #222b4d #7c8cff #0b1026 #c084fc #0b1026 #4ade80 #fbbf24 #f87171 #38bdf8'],
  ['forest', 'Forest', DK, 'dark', 10, F.inter, F.lora, [600, 400, 500, 600], '-0.005em', 'none',
    '#0f1a12 #16241a #1c2d21 #e4eee5 #a3b8a7 #6c8270 #26382b #6fbf73 #0f1a12 #c8a96a #0f1a12 #6fbf73 #e0b44c #e06b5b #6aaed6'],
  ['navy', 'Navy', DK, 'dark', 10, F.inter, F.inter, [700, 400, 500, 600], '-0.015em', 'none',
    '#0a1626 #101f33 #162840 #e3eaf3 #9fb0c6 #62748c #1f3350 #4da3ff #06111f #f2a65a #06111f #4cc38a #f2c14e #ef6461 #5bc0eb'],
  ['abyss', 'Abyss', DK, 'dark', 12, F.inter, F.inter, [700, 400, 500, 600], '-0.01em', 'none',
    '#041318 #0a1d24 #10262e #dcecef #94b3b9 #5b7b82 #18333c #2ec4b6 #041318 #5e8bff #041318 #3ddc97 #ffbf46 #ff6b6b #4cc9f0'],
  ['cobalt', 'Cobalt', DK, 'dark', 12, F.inter, F.inter, [700, 400, 500, 600], '-0.015em', 'none',
    '#0a1030 #111a42 #172150 #e6eaff #a3acd6 #666f9c #222c63 #3d7bff #ffffff #ffc600 #0a1030 #3ad29f #ffc600 #ff5c7a #45c7ff'],
  ['graphite', 'Graphite', DK, 'dark', 8, F.inter, F.inter, [650, 400, 500, 600], '-0.015em', 'none',
    '#16181c #1e2025 #25282e #e8e9eb #a4a8b0 #6b6f78 #2e3137 #8ab4f8 #111316 #c3a6ff #111316 #81c995 #fdd663 #f28b82 #78d9ec'],
  ['plum', 'Plum', DK, 'dark', 12, F.inter, F.inter, [700, 400, 500, 600], '-0.015em', 'none',
    '#1a1024 #231630 #2b1c3b #f1e7f7 #bba6c9 #7d6a8c #36244a #c77dff #1a1024 #ff8fab #1a1024 #72d6a0 #f7c56b #ff6b81 #7ab8ff'],
  ['mocha', 'Mocha', DK, 'dark', 12, F.inter, F.lora, [600, 400, 500, 600], '-0.005em', 'none',
    '#1a1410 #231b16 #2b221c #f2e8df #bfae9f #85766a #3a2e26 #d4a373 #1a1410 #a3b18a #1a1410 #8fbf7f #e9c46a #e76f51 #7fa7c9'],
  ['glass', 'Glass', VB, 'dark', 16, F.manrope, F.manrope, [800, 400, 500, 700], '-0.02em', 'none',
    '#0b1020 #131a2e #19213a #eef2ff #a9b3d1 #6c7595 #252e4a #7dd3fc #0b1020 #c4b5fd #0b1020 #6ee7b7 #fcd34d #fca5a5 #93c5fd'],
  ['skeuomorphic', 'Skeuomorphic', VB, 'light', 12, F.inter, F.inter, [700, 400, 500, 650], '-0.01em', 'none',
    '#e9e6df #f8f6f1 #dedad1 #2a2824 #615d55 #9c978d #cfcac0 #3a7bd5 #ffffff #c2782f #ffffff #4a9a3e #d49a22 #c9423b #3a8fb7'],
  ['candy', 'Candy', VB, 'light', 18, F.manrope, F.baloo, [700, 500, 600, 700], '-0.01em', 'none',
    '#fff5fb #ffffff #ffe8f5 #3b1030 #7d4a6d #b895ad #fbd5ea #ff4fa3 #ffffff #7c5cff #ffffff #22c55e #f59e0b #ef4444 #38bdf8'],
  ['sunset', 'Sunset', VB, 'light', 14, F.inter, F.manrope, [800, 400, 500, 700], '-0.02em', 'none',
    '#fff7f2 #ffffff #ffeadf #3a1a10 #7a5244 #b5968a #f8dccd #f2542d #ffffff #a63a8c #ffffff #2f9e44 #f59f00 #e03131 #1c7ed6'],
  ['rose', 'Rose', VB, 'light', 16, F.manrope, F.manrope, [800, 400, 500, 700], '-0.02em', 'none',
    '#fff6f7 #ffffff #ffe9ec #3b1219 #7c4a53 #b8949a #f8d9de #e11d48 #ffffff #db2777 #ffffff #16a34a #d97706 #be123c #0284c7'],
  ['honey', 'Honey', VB, 'light', 12, F.inter, F.manrope, [800, 400, 500, 700], '-0.02em', 'none',
    '#fffaf0 #ffffff #fff1d6 #33250a #735f3a #ad9a72 #f5e3bd #d98e04 #1f1400 #8a5a00 #ffffff #3f9142 #d97706 #c2410c #2b7bb9'],
  ['brutalist', 'Brutalist', XR, 'light', 0, F.groteskBrutal, F.archivo, [400, 500, 600, 700], '-0.01em', 'uppercase',
    '#ffffff #ffffff #f2f2f2 #000000 #333333 #777777 #000000 #0000ff #ffffff #ff0000 #ffffff #008000 #ff8c00 #ff0000 #0000ff'],
  ['neon', 'Neon', XR, 'dark', 10, F.grotesk, F.grotesk, [700, 400, 500, 600], '0.01em', 'none',
    '#070a14 #0e1322 #131a2e #e9fbff #9fb5c9 #5d6f84 #1c2740 #00f0ff #070a14 #ff2bd6 #070a14 #39ff88 #ffe600 #ff3864 #3d9bff'],
  ['retro', 'Retro', XR, 'dark', 2, F.monoRetro, F.vt, [400, 400, 500, 700], '0.02em', 'uppercase',
    '#040a06 #08140c #0c1c11 #7dff9a #4fbf68 #2e7a40 #14331d #33ff66 #040a06 #b3ff33 #040a06 #33ff66 #ffd633 #ff4d4d #33ccff'],
  ['amber', 'Amber', XR, 'dark', 2, F.monoAmber, F.vt, [400, 400, 500, 700], '0.02em', 'uppercase',
    '#120a02 #1c1105 #241707 #ffb347 #c7872e #80561b #3a260c #ffb000 #120a02 #ff7a00 #120a02 #b8d94a #ffd24a #ff5a36 #ffc870'],
  ['vaporwave', 'Vaporwave', XR, 'dark', 10, F.grotesk, F.grotesk, [700, 400, 500, 600], '0.04em', 'none',
    '#1a0b2e #24113d #2d164a #fbe7ff #c9a6d9 #8a6a9c #3d1f5e #ff71ce #1a0b2e #01cdfe #1a0b2e #05ffa1 #fffb96 #ff6b6b #b967ff'],
  ['contrast', 'High Contrast', XR, 'dark', 3, F.inter, F.inter, [800, 500, 600, 700], '-0.01em', 'none',
    '#000000 #0a0a0a #141414 #ffffff #e6e6e6 #a6a6a6 #ffffff #ffff00 #000000 #00ffff #000000 #00ff00 #ffb000 #ff4040 #40c0ff'],
  ['ink', 'Ink', XR, 'light', 3, F.inter, F.inter, [800, 500, 600, 700], '-0.01em', 'none',
    '#ffffff #ffffff #f5f5f5 #000000 #262626 #6b6b6b #000000 #000000 #ffffff #1a1aff #ffffff #006b2d #8a5a00 #c00000 #004c99'],
];

function fromRow([id, name, cat, mode, radius, fontBody, fontHead, w, trackingHead, caseHead, colours]: Row): ThemeTokens {
  const values = colours.split(' ');
  if (values.length !== COLOUR_TOKENS.length) throw new Error(`theme ${id}: wrong colour count`);
  const c = Object.fromEntries(COLOUR_TOKENS.map((k, i) => [k, values[i]])) as Record<(typeof COLOUR_TOKENS)[number], string>;
  return {
    id, name, cat, mode, ...c, radius, fontBody, fontHead,
    headingWeight: w[0], bodyWeight: w[1], mediumWeight: w[2], boldWeight: w[3], trackingHead, caseHead,
  };
}

export const BUILT_IN_THEMES: readonly ThemeTokens[] = ROWS.map(fromRow);

export const DEFAULT_THEME_ID = 'foundation';

export function findTheme(id: string | null | undefined): ThemeTokens {
  return BUILT_IN_THEMES.find((t) => t.id === id) ?? BUILT_IN_THEMES[0];
}

/** Extra themes get the defaults of what they leave out; their category defaults to "Custom". */
export function normaliseExtraTheme(extra: ExtraTheme): ThemeTokens {
  const base = extra.mode === 'dark' ? findTheme('nord') : findTheme(DEFAULT_THEME_ID);
  return {
    ...base,
    headingWeight: 700,
    boldWeight: 600,
    mediumWeight: 500,
    bodyWeight: 400,
    trackingHead: '-0.01em',
    caseHead: 'none',
    ...extra.tokens,
    id: extra.id,
    name: extra.name,
    cat: extra.category ?? 'Custom',
    mode: extra.mode,
  };
}

const GENERIC_FAMILIES = new Set(['sans-serif', 'serif', 'monospace', 'system-ui', 'ui-monospace', 'cursive', 'fantasy']);

/**
 * A font stack with the CJK faces of the system (Noto CJK on Linux) before its generic family, so
 * Chinese text never falls back to a face without its glyphs; serif stacks get the serif faces first.
 */
export function withCjk(stack: string): string {
  const parts = stack.split(',').map((s) => s.trim()).filter((s) => s !== '');
  if (parts.some((p) => /CJK/.test(p))) return stack;
  const cjk = parts.includes('serif') ? ['"Noto Serif CJK SC"', '"Noto Sans CJK SC"'] : parts.includes('monospace') ? ['"Noto Sans Mono CJK SC"'] : ['"Noto Sans CJK SC"'];
  let at = parts.findIndex((p) => GENERIC_FAMILIES.has(p));
  if (at < 0) at = parts.length;
  parts.splice(at, 0, ...cjk);
  return parts.join(', ');
}

export const MONO_STACK = withCjk('JetBrains Mono, ui-monospace, monospace');
