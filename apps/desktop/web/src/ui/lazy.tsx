// Interface modules loaded when first needed: dialogs on first opening, views when mounted.
/* eslint-disable @typescript-eslint/no-explicit-any */
import Box from '@mui/material/Box';
import CircularProgress from '@mui/material/CircularProgress';
import { lazy, Suspense, useState, type ComponentType } from 'react';

type Loader<P> = () => Promise<{ default: ComponentType<P> }>;

/** Renders nothing until first opened; then loads (no placeholder) and stays mounted. */
export function lazyDialog<P extends { open: boolean }>(load: Loader<P>): ComponentType<P> {
  const Inner = lazy(load);
  return function LazyDialog(props: P) {
    const [opened, setOpened] = useState(props.open);
    if (props.open && !opened) setOpened(true);
    if (!opened) return null;
    return (
      <Suspense fallback={null}>
        <Inner {...(props as any)} />
      </Suspense>
    );
  };
}

/** Loads at once when mounted, with a centred spinner meanwhile. */
export function lazyView<P extends object>(load: Loader<P>): ComponentType<P> {
  const Inner = lazy(load);
  return function LazyView(props: P) {
    return (
      <Suspense
        fallback={
          <Box sx={{ display: 'flex', alignItems: 'center', justifyContent: 'center', height: '100%' }}>
            <CircularProgress size={24} />
          </Box>
        }
      >
        <Inner {...(props as any)} />
      </Suspense>
    );
  };
}
