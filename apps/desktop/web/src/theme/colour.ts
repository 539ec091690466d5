// Colour arithmetic on sRGB channels for ground tones and badge contrast.

export type Rgb = [number, number, number];

export function parseColour(colour: string): Rgb | null {
  const c = colour.trim();
  let m = /^#([0-9a-f]{3})$/i.exec(c);
  if (m) return [0, 1, 2].map((i) => parseInt(m![1][i] + m![1][i], 16)) as Rgb;
  m = /^#([0-9a-f]{6})(?:[0-9a-f]{2})?$/i.exec(c);
  if (m) return [0, 2, 4].map((i) => parseInt(m![1].slice(i, i + 2), 16)) as Rgb;
  m = /^rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*(?:,\s*[\d.]+\s*)?\)$/i.exec(c);
  if (m) {
    const rgb = [m[1], m[2], m[3]].map(Number) as Rgb;
    return rgb.every((v) => v <= 255) ? rgb : null;
  }
  return null;
}

export const rgbText = ([r, g, b]: Rgb) => `rgb(${r}, ${g}, ${b})`;

const linear = (channel: number) => {
  const s = channel / 255;
  return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
};

/** Relative luminance as WCAG defines it for contrast. */
export function luminance([r, g, b]: Rgb): number {
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

export const darkenRgb = (rgb: Rgb, f: number) => rgb.map((v) => Math.trunc(v * (1 - f))) as Rgb;
export const lightenRgb = (rgb: Rgb, f: number) => rgb.map((v) => Math.trunc(v + (255 - v) * f)) as Rgb;

const contrastRatio = (a: number, b: number) => (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);

/** Black or white, whichever reads better on the colour; black on a tie, white when unparsable. */
export function contrastText(colour: string): '#000000' | '#ffffff' {
  const rgb = parseColour(colour);
  if (!rgb) return '#ffffff';
  const l = luminance(rgb);
  return contrastRatio(l, 0) >= contrastRatio(l, 1) ? '#000000' : '#ffffff';
}
