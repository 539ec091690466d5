// The theme's values for the commit detail's rules (commitDetail.css), as custom properties set on the
// panel: the rules are parsed once with the page, so opening a commit makes no style and inserts no style
// rule. One object per theme.
import { type Theme } from '@mui/material/styles';
import type { CSSProperties } from 'react';
import { MONO_STACK } from '../../theme/tokens';
import { diffSheetVars } from '../diff/DiffParts';
import { perTheme } from '../../theme/perTheme';

const css = (v: string | number | undefined) => (v === undefined ? undefined : String(v));

/** The diff lists' properties and the commit detail's own. */
export const commitSheetVars = perTheme((t: Theme): CSSProperties => {
  const p = t.palette;
  const ty = t.typography;
  const vars = {
    ...diffSheetVars(t),
    '--cd-text': p.text.primary,
    '--cd-active': p.action.active,
    '--cd-success': p.success.main,
    '--cd-font': ty.fontFamily,
    '--cd-head-font': ty.h6.fontFamily,
    '--cd-head-tracking': css(ty.h6.letterSpacing) ?? 'normal',
    '--cd-head-case': css(ty.h6.textTransform as string) ?? 'none',
    '--cd-body1-size': css(ty.body1.fontSize),
    '--cd-body1-lh': css(ty.body1.lineHeight),
    '--cd-body1-tracking': css(ty.body1.letterSpacing) ?? 'normal',
    '--cd-body2-size': css(ty.body2.fontSize),
    '--cd-body2-lh': css(ty.body2.lineHeight),
    '--cd-body2-tracking': css(ty.body2.letterSpacing) ?? 'normal',
    '--cd-regular': css(ty.fontWeightRegular),
    '--cd-mono': MONO_STACK,
  } as CSSProperties;
  return vars;
});
