// Toolbars that keep one line in a narrow window: below a width of their own (a CSS container query, so
// nothing re-renders while a pane is dragged) the labels marked with COMPACT_LABEL give way to their
// icons. The label stays in the accessibility tree, and the tooltip still names the action.

export const COMPACT_LABEL = 'tv-compact-label';

const hidden = {
  position: 'absolute', width: '1px', height: '1px', margin: '-1px', padding: 0, overflow: 'hidden',
  clip: 'rect(0 0 0 0)', whiteSpace: 'nowrap', border: 0,
} as const;

/** Styles of a toolbar whose marked labels collapse below `maxWidth` pixels of its own width. */
export function compactBar(maxWidth: number) {
  return {
    containerType: 'inline-size' as const,
    [`@container (max-width: ${maxWidth}px)`]: {
      [`& .${COMPACT_LABEL}`]: hidden,
      [`& .MuiButton-root:has(> .${COMPACT_LABEL}) .MuiButton-startIcon`]: { mr: 0, ml: 0 },
      [`& .MuiButton-root:has(> .${COMPACT_LABEL})`]: { minWidth: 32, px: 0.75 },
    },
  };
}
