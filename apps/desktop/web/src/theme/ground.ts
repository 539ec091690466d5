// The two grounds of the window: the frame (shell) and the central work area (center).
import { darkenRgb, lightenRgb, luminance, parseColour, rgbText, type Rgb } from './colour';
import type { ThemeMode } from './tokens';

const round3 = (v: number) => Math.round(v * 1000) / 1000;
const brightness = (rgb: Rgb) => round3(luminance(rgb));
const STEP = 0.0015;

export interface GroundTones {
  shell: string;
  center: string;
}

export function groundTones(mode: ThemeMode, background: string, paper: string): GroundTones {
  if (mode === 'light') return { shell: background, center: paper };
  const bg = parseColour(background);
  if (!bg) return { shell: background, center: background };
  const l = brightness(bg);
  // Darken the centre where there is room; near-black grounds instead lift the frame.
  if (l >= 0.008) {
    for (const f of [0.28, 0.4, 0.55]) {
      const c = darkenRgb(bg, f);
      if (brightness(c) <= l - STEP) return { shell: background, center: rgbText(c) };
    }
  }
  for (const f of [0.02, 0.03, 0.04, 0.06, 0.08]) {
    const c = lightenRgb(bg, f);
    if (brightness(c) >= l + STEP) return { shell: rgbText(c), center: background };
  }
  return { shell: rgbText(lightenRgb(bg, 0.08)), center: background };
}

/** Style fragments that paint a box with a tone and publish it to sticky headers inside. */
export function groundStyles(tones: GroundTones) {
  return {
    shell: { backgroundColor: tones.shell, '--vorrel-ground': tones.shell },
    center: { backgroundColor: tones.center, '--vorrel-ground': tones.center },
  };
}

export const GROUND = 'var(--vorrel-ground)';
