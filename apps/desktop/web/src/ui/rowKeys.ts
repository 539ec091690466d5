// Keyboard behaviour of list rows: arrow keys move focus between options, Enter and Space activate.
import type { KeyboardEvent } from 'react';

const MOVE_KEYS = new Set(['ArrowDown', 'ArrowUp', 'Home', 'End']);

export function moveRowFocus(e: KeyboardEvent<HTMLElement>, container?: HTMLElement | null): void {
  if (!MOVE_KEYS.has(e.key)) return;
  const root = container ?? (e.currentTarget as HTMLElement).parentElement;
  if (!root) return;
  const rows = Array.from(root.querySelectorAll<HTMLElement>('[role="option"], [role="treeitem"]'));
  if (rows.length === 0) return;
  const at = rows.indexOf(document.activeElement as HTMLElement);
  let next: number;
  if (e.key === 'Home') next = 0;
  else if (e.key === 'End') next = rows.length - 1;
  else if (e.key === 'ArrowDown') next = Math.min(rows.length - 1, at + 1);
  else next = at < 0 ? 0 : Math.max(0, at - 1);
  e.preventDefault();
  rows[next].focus();
  rows[next].scrollIntoView?.({ block: 'nearest' });
}

const isActivation = (e: KeyboardEvent) => e.key === 'Enter' || e.key === ' ';

export function activateOnEnter(handler: () => void) {
  return (e: KeyboardEvent) => {
    if (!isActivation(e)) return;
    e.preventDefault();
    e.stopPropagation();
    handler();
  };
}

export function clickableProps(handler: () => void, label?: string) {
  return {
    role: 'button',
    tabIndex: 0,
    onClick: handler,
    onKeyDown: activateOnEnter(handler),
    ...(label ? { 'aria-label': label } : {}),
  };
}

export function optionProps(handler: () => void, selected?: boolean) {
  return {
    role: 'option',
    tabIndex: 0,
    ...(selected !== undefined ? { 'aria-selected': selected } : {}),
    onClick: handler,
    onKeyDown: (e: KeyboardEvent<HTMLElement>) => {
      if (isActivation(e)) activateOnEnter(handler)(e);
      else moveRowFocus(e);
    },
  };
}

/** Focus ring for keyboard focus only. */
export const focusRing = {
  '&:focus-visible': { outline: '2px solid', outlineColor: 'primary.main', outlineOffset: '-2px' },
  '&:focus:not(:focus-visible)': { outline: 'none' },
} as const;
