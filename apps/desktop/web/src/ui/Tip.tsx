// Tooltips for the buttons of the window's bars and rows. The component library's tooltip renders a
// popper and a transition for every button and renders once more as it finds its child, all within the
// workspace's first render; most buttons are never pointed at. Until the pointer or the keyboard reaches
// the child, only the child is drawn, named by the title as the library's tooltip names it; from then on
// the library's tooltip (look, placement, transition, Escape) shows it, anchored on the child, which
// stays the same element throughout.
import Tooltip from '@mui/material/Tooltip';
import { cloneElement, useEffect, useId, useRef, useState, type FocusEvent, type MouseEvent, type ReactElement } from 'react';
import { createPortal } from 'react-dom';

/** The library's delay before a tooltip shows. */
const ENTER_DELAY_MS = 100;
/** Keeps the library's tooltip from reading its own (hidden) child as its place. */
const HIDDEN = { display: 'none' } as const;

type ChildProps = {
  'aria-label'?: string;
  'aria-labelledby'?: string;
  onMouseOver?: (e: MouseEvent<HTMLElement>) => void;
  onMouseLeave?: (e: MouseEvent<HTMLElement>) => void;
  onFocus?: (e: FocusEvent<HTMLElement>) => void;
  onBlur?: (e: FocusEvent<HTMLElement>) => void;
};

export interface TipProps {
  title: string;
  children: ReactElement;
  placement?: 'bottom' | 'top' | 'left' | 'right';
  /** Accepted for the library's signature: this tooltip always closes as the pointer leaves the child. */
  disableInteractive?: boolean;
}

/** The child of the body holding el: the page's root, or a menu, dialog or popover portalled beside it. */
function layerOf(el: Element): Element | null {
  let e: Element | null = el;
  while (e && e.parentElement !== document.body) e = e.parentElement;
  return e;
}

function keyboardFocused(el: Element): boolean {
  try {
    return el.matches(':focus-visible');
  } catch {
    return false;
  }
}

export function Tip({ title, children, placement }: TipProps) {
  const id = useId();
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const [open, setOpen] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const own = children.props as ChildProps;
  const show = (el: HTMLElement) => {
    setAnchor(el);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setOpen(true), ENTER_DELAY_MS);
  };
  const hide = () => {
    clearTimeout(timer.current);
    setOpen(false);
  };
  const child = cloneElement(children, {
    // as the library's tooltip: the title names the child unless the child names itself
    'aria-label': title,
    ...own,
    onMouseOver: (e: MouseEvent<HTMLElement>) => {
      own.onMouseOver?.(e);
      if (!open) show(e.currentTarget);
    },
    onMouseLeave: (e: MouseEvent<HTMLElement>) => {
      own.onMouseLeave?.(e);
      hide();
    },
    onFocus: (e: FocusEvent<HTMLElement>) => {
      own.onFocus?.(e);
      // Focus handed back by a closing menu or dialog is no move to the child: after a click and Escape
      // the tooltip would otherwise stay with the focus once the pointer has gone (no leave reaches a
      // child covered by the closing menu).
      const from = e.relatedTarget;
      if (from instanceof Element && layerOf(from) !== layerOf(e.currentTarget)) return;
      // the focused element may sit inside the child (a disabled button's wrapper)
      if (keyboardFocused(e.target)) show(e.currentTarget);
    },
    onBlur: (e: FocusEvent<HTMLElement>) => {
      own.onBlur?.(e);
      hide();
    },
  } as ChildProps);
  return (
    <>
      {child}
      {anchor &&
        createPortal(
          <Tooltip
            id={id}
            title={title}
            open={open && anchor.isConnected}
            onClose={hide}
            placement={placement}
            disableInteractive
            slotProps={{ popper: { anchorEl: anchor } }}
          >
            <span style={HIDDEN} />
          </Tooltip>,
          document.body,
        )}
    </>
  );
}
