// Menus and dialogs that are closed when their view first shows: the component library still renders a
// closed one (its transition, popover and modal layers, each with its own styles), so a bar of buttons
// with menus pays for every menu at its first render. Nothing is rendered until the first opening; from
// then on the child stays mounted, so closing keeps its transition and opening again costs nothing new.
import Menu, { type MenuProps } from '@mui/material/Menu';
import { useState, type ReactNode } from 'react';

export function MountOnOpen({ open, children }: { open: boolean; children: ReactNode }) {
  const [opened, setOpened] = useState(open);
  if (open && !opened) setOpened(true);
  return opened ? children : null;
}

/** The library's menu, rendered from its first opening on. */
export function LazyMenu(props: MenuProps) {
  return (
    <MountOnOpen open={props.open}>
      <Menu {...props} />
    </MountOnOpen>
  );
}
