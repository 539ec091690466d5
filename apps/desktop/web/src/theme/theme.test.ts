import { createTheme } from '@mui/material/styles';
import { describe, expect, it } from 'vitest';
import { buildShadows, buildTheme, themeRadii } from './buildTheme';
import { contrastText, luminance, parseColour } from './colour';
import { groundTones } from './ground';
import { radiusScale, statusColor } from './scales';
import { BUILT_IN_THEMES, findTheme, normaliseExtraTheme, withCjk } from './tokens';

describe('built-in themes', () => {
  it('are 45 distinct ids with parsable colours, foundation first', () => {
    expect(BUILT_IN_THEMES).toHaveLength(45);
    expect(new Set(BUILT_IN_THEMES.map((t) => t.id)).size).toBe(45);
    expect(BUILT_IN_THEMES[0].id).toBe('foundation');
    const bad = BUILT_IN_THEMES.flatMap((t) =>
      (['bg', 'paper', 'surface', 'text', 'primary', 'onPrimary', 'error', 'info'] as const)
        .filter((k) => !parseColour(t[k]))
        .map((k) => `${t.id}.${k}`),
    );
    expect(bad).toEqual([]);
  });

  it('keeps the given backgrounds of the dark themes', () => {
    const dark = Object.fromEntries(BUILT_IN_THEMES.filter((t) => t.mode === 'dark').map((t) => [t.id, t.bg]));
    expect(dark).toEqual({
      luxe: '#0c0b0a', nord: '#242933', dracula: '#21222c', rosepine: '#191724', midnight: '#0b1026',
      forest: '#0f1a12', navy: '#0a1626', abyss: '#041318', cobalt: '#0a1030', graphite: '#16181c',
      plum: '#1a1024', mocha: '#1a1410', glass: '#0b1020', neon: '#070a14', retro: '#040a06',
      amber: '#120a02', vaporwave: '#1a0b2e', contrast: '#000000',
    });
  });

  it('dark themes are darker than their text and light themes lighter', () => {
    const wrong = BUILT_IN_THEMES.filter((t) => {
      const bg = luminance(parseColour(t.bg)!);
      const text = luminance(parseColour(t.text)!);
      return t.mode === 'dark' ? bg >= text : bg <= text;
    }).map((t) => t.id);
    expect(wrong).toEqual([]);
  });

  it('an unknown id falls back to foundation; an extra theme gets typographic defaults', () => {
    expect(findTheme('nope').id).toBe('foundation');
    const extra = normaliseExtraTheme({ id: 'mine', name: 'Mine', mode: 'dark', tokens: { primary: '#ff0000' } });
    expect(extra).toMatchObject({ id: 'mine', cat: 'Custom', mode: 'dark', primary: '#ff0000', headingWeight: 700, boldWeight: 600, trackingHead: '-0.01em', caseHead: 'none' });
  });
});

describe('ground tones', () => {
  it.each([
    ['foundation', '#f6f7f9', '#ffffff'],
    ['nord', '#242933', 'rgb(25, 29, 36)'],
    ['midnight', 'rgb(15, 20, 42)', '#0b1026'],
    ['contrast', 'rgb(5, 5, 5)', '#000000'],
  ])('%s: shell %s, center %s', (id, shell, center) => {
    const t = findTheme(id);
    expect(groundTones(t.mode, t.bg, t.paper)).toEqual({ shell, center });
  });

  it('every dark theme gets two different grounds', () => {
    const same = BUILT_IN_THEMES.filter((t) => t.mode === 'dark')
      .filter((t) => {
        const g = groundTones(t.mode, t.bg, t.paper);
        return g.shell === g.center;
      })
      .map((t) => t.id);
    expect(same).toEqual([]);
  });
});

describe('radii', () => {
  it.each([
    // radius, small, large, row, panel, surface
    [0, 2, 0, 0, 0, 0],
    [16, 11, 26, 6, 10, 14],
    [10, 7, 16, 6, 10, 14],
    [4, 3, 6, 4, 4, 6],
  ])('radius %d', (radius, small, large, row, panel, surface) => {
    expect(themeRadii(radius)).toEqual({ small, large, base: radius });
    expect(radiusScale(radius)).toEqual({ inline: 3, row, panel, surface, pill: 999 });
    const theme = buildTheme({ ...findTheme('foundation'), radius });
    expect(theme.shape.borderRadius).toBe(radius);
    expect(theme.components?.MuiOutlinedInput?.styleOverrides?.root).toMatchObject({ borderRadius: small });
    expect(theme.components?.MuiPaper?.styleOverrides?.rounded).toMatchObject({ borderRadius: large });
  });
});

describe('buildTheme', () => {
  it('reduced motion makes every duration zero', () => {
    const d = buildTheme(findTheme('nord'), { reduceMotion: true }).transitions.duration;
    expect(Object.values(d).every((v) => v === 0)).toBe(true);
    expect(buildTheme(findTheme('nord')).transitions.duration.standard).toBe(240);
  });

  it('has 25 shadow levels with the mode base opacity', () => {
    const dark = buildShadows('dark');
    expect(dark).toHaveLength(25);
    expect(dark[0]).toBe('none');
    expect(dark[1]).toBe('0 1px 2px rgba(13,18,30,0.385)');
    expect(buildShadows('light')[8]).toBe('0 24px 52px -12px rgba(13,18,30,0.161)');
    expect(dark[24]).toBe(dark[8]);
    // the component library accepts the set
    expect(() => createTheme({ shadows: dark })).not.toThrow();
  });

  it('headings follow the theme typography', () => {
    const theme = buildTheme(findTheme('brutalist'));
    expect(theme.typography.h1).toMatchObject({ fontFamily: 'Archivo Black, Arial Black, "Noto Sans CJK SC", sans-serif', textTransform: 'uppercase', fontSize: '1.85rem' });
    expect(theme.palette.primary.contrastText).toBe('#ffffff');
  });
});

describe('status badge colours', () => {
  it.each([
    ['#16a34a', '#000000'],
    ['#000000', '#ffffff'],
    ['#ffffff', '#000000'],
    ['#1e40af', '#ffffff'],
    ['not a colour', '#ffffff'],
  ])('%s takes %s', (bg, fg) => expect(contrastText(bg)).toBe(fg));

  it('maps statuses to palette colours', () => {
    const theme = buildTheme(findTheme('foundation'));
    expect(['added', 'untracked', 'modified', 'deleted', 'conflicted', 'renamed', 'binary'].map((s) =>
      statusColor(theme, s as Parameters<typeof statusColor>[1]))).toEqual(
      ['#16a34a', '#16a34a', '#d97706', '#dc2626', '#dc2626', '#0891b2', '#8c97a0']);
  });
});

describe('CJK faces in the font stacks', () => {
  it.each([
    ['Inter, system-ui, sans-serif', 'Inter, "Noto Sans CJK SC", system-ui, sans-serif'],
    ['Lora, Georgia, serif', 'Lora, Georgia, "Noto Serif CJK SC", "Noto Sans CJK SC", serif'],
    ['JetBrains Mono, monospace', 'JetBrains Mono, "Noto Sans Mono CJK SC", monospace'],
    ['VT323', 'VT323, "Noto Sans CJK SC"'],
    ['X, "Noto Sans CJK SC", serif', 'X, "Noto Sans CJK SC", serif'],
  ])('%s', (stack, expected) => expect(withCjk(stack)).toBe(expected));
});
