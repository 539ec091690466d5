// One tooltip for the many targets of a list or chart: targets carry data-tip, and the tooltip is made
// only when one is hovered, so drawing the list makes none.
import Tooltip, { type TooltipProps } from '@mui/material/Tooltip';
import { useEffect, useMemo, useRef, useState, type MouseEvent, type ReactNode } from 'react';

/** The wait before a first tooltip shows, as the app's other tooltips; moving to the next target shows it at once. */
const ENTER_DELAY = 100;

/**
 * Spread `handlers` (the same object on every render) on the element holding the targets and render `tip`
 * anywhere; `content` gives the hovered target's text from its data-tip value and the element.
 */
export function useSharedTip(content: (key: string, el: HTMLElement) => ReactNode, placement: TooltipProps['placement'] = 'top') {
  const [target, setTarget] = useState<HTMLElement | null>(null);
  const showing = useRef(false);
  showing.current = target !== null;

  const { handlers, cancel } = useMemo(() => {
    let pending: HTMLElement | null = null;
    let timer = 0;
    const cancel = () => window.clearTimeout(timer);
    const hide = () => {
      cancel();
      pending = null;
      // nothing shown, nothing to draw (the list's first rows appearing under the pointer send it here)
      if (showing.current) setTarget(null);
    };
    const onMouseOver = (e: MouseEvent) => {
      const el = (e.target as Element).closest<HTMLElement>('[data-tip]');
      if (el === pending) return;
      if (!el || !e.currentTarget.contains(el)) return hide();
      cancel();
      pending = el;
      if (showing.current) setTarget(el);
      else timer = window.setTimeout(() => setTarget(el), ENTER_DELAY);
    };
    return { handlers: { onMouseOver, onMouseLeave: hide, onScroll: hide }, cancel };
  }, []);
  useEffect(() => cancel, [cancel]);

  // a target taken out of the page (a list scrolled past it) takes its tooltip with it
  const key = target?.isConnected ? target.dataset.tip : undefined;
  const tip =
    target && key !== undefined ? (
      <Tooltip open title={content(key, target)} placement={placement} slotProps={{ popper: { anchorEl: target } }}>
        <span hidden />
      </Tooltip>
    ) : null;
  return { handlers, tip };
}
