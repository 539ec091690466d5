// A ref's short name as a small monospace chip; the name is always plain text.
import Box from '@mui/material/Box';
import { alpha } from '@mui/material/styles';
import type { MouseEvent } from 'react';
import type { RepoRef } from '../../api/records';
import { MONO_STACK } from '../../theme/tokens';
import { TagIcon } from '../../ui/icons';
import { nameColor, shortRefName } from './rules';

export interface RefChipProps {
  repoRef: RepoRef;
  selected?: boolean;
  color?: string;
  onClick?: (e: MouseEvent) => void;
  maxWidth?: number;
  shrink?: boolean;
  height?: number;
  fontSize?: number;
  flat?: boolean;
  outline?: string;
  draggable?: boolean;
  onDragStart?: (e: React.DragEvent) => void;
  onDragEnd?: () => void;
  onDragOver?: (e: React.DragEvent) => void;
  onDrop?: (e: React.DragEvent) => void;
}

export function RefChip({ repoRef, selected, color, onClick, maxWidth, shrink, height = 20, fontSize = 11, flat, outline, ...drag }: RefChipProps) {
  const name = shortRefName(repoRef.name);
  const c = repoRef.kind === 'tag' ? undefined : (color ?? nameColor(name));
  const ink = c ?? 'currentColor';
  return (
    <Box
      component="span"
      title={name}
      data-testid="ref-chip"
      data-ref={repoRef.name}
      onClick={(e: MouseEvent) => {
        e.stopPropagation();
        onClick?.(e);
      }}
      {...drag}
      sx={{
        display: 'inline-flex', alignItems: 'center', gap: 0.5, height, px: flat ? 0.25 : 0.75, borderRadius: flat ? 0 : `${height / 2}px`,
        fontFamily: MONO_STACK, fontSize, lineHeight: 1, whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis', boxSizing: 'border-box',
        maxWidth, minWidth: shrink ? 48 : undefined, justifyContent: 'center', flexShrink: shrink ? 1 : 0, cursor: onClick || drag.draggable ? 'pointer' : 'default',
        fontWeight: flat ? 700 : 600,
        color: selected && c ? '#fff' : c ? ink : 'text.secondary',
        bgcolor: flat ? 'transparent' : selected && c ? c : c ? alpha(c, 0.1) : 'action.hover',
        border: flat ? 'none' : `1px solid ${c ? alpha(c, 0.55) : 'rgba(128,128,128,0.45)'}`,
        boxShadow: flat && c ? `inset 0 -2px 0 ${c}` : undefined,
        outline: outline ? `2px solid ${outline}` : undefined, outlineOffset: 1,
        userSelect: 'none',
      }}
    >
      {repoRef.kind === 'tag' && <TagIcon aria-hidden sx={{ fontSize: fontSize + 1, opacity: 0.75 }} />}
      <Box component="span" sx={{ overflow: 'hidden', textOverflow: 'ellipsis' }}>{name}</Box>
    </Box>
  );
}
