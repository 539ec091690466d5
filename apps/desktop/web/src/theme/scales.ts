// Shared type and radius scales, badge and sync colours, and the brand gradient.
import type { Theme } from '@mui/material/styles';

const rem = (px: number) => `${px / 16}rem`;

export const TYPE = {
  nano: rem(9),
  micro: rem(10),
  meta: rem(11),
  body: rem(12),
  code: rem(11),
  ui: rem(13),
  emph: rem(14),
  title: rem(16),
  display: rem(20),
} as const;

export interface RadiusScale {
  inline: number;
  row: number;
  panel: number;
  surface: number;
  pill: number;
}

export function radiusScale(radius: number): RadiusScale {
  return {
    inline: 3,
    row: Math.min(radius, 6),
    panel: Math.min(radius, 10),
    surface: Math.min(Math.round(radius * 1.4), 14),
    pill: 999,
  };
}

export type FileStatusKind = 'added' | 'untracked' | 'modified' | 'deleted' | 'conflicted' | 'renamed' | 'copied' | 'binary';

export const STATUS_LETTER: Record<FileStatusKind, string> = {
  added: 'A',
  untracked: 'U',
  modified: 'M',
  deleted: 'D',
  conflicted: '!',
  renamed: 'R',
  copied: 'C',
  binary: 'B',
};

export function statusColor(theme: Theme, status: FileStatusKind): string {
  const p = theme.palette;
  switch (status) {
    case 'added':
    case 'untracked':
      return p.success.main;
    case 'modified':
      return p.warning.main;
    case 'deleted':
    case 'conflicted':
      return p.error.main;
    case 'renamed':
    case 'copied':
      return p.info.main;
    case 'binary':
      return p.text.disabled;
  }
}

export const syncColor = (theme: Theme, direction: 'ahead' | 'behind') =>
  direction === 'ahead' ? theme.palette.success.main : theme.palette.warning.main;

export const BRAND = {
  gradient: 'linear-gradient(95deg, #7c5cff 0%, #5b8cff 46%, #2fd8c4 100%)',
  gradientVertical: 'linear-gradient(180deg, #7c5cff 0%, #5b8cff 60%, #2fd8c4 100%)',
  glow: 'drop-shadow(0 2px 8px rgba(124,92,255,0.35))',
  shadow: '0 3px 12px -3px rgba(124,92,255,0.55)',
} as const;
