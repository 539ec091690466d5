// A side pane whose width the user drags, kept within its bounds and remembered in storage.
import { useCallback, useEffect, useRef, useState } from 'react';
import { numberRangeCodec, readStored, writeStored } from '../settings/storage';

export interface PaneOptions {
  key: string;
  initial: number;
  min: number;
  max: number;
  /** The side the pane grows toward when its edge is dragged. */
  grow: 'right' | 'left';
}

export const clampWidth = (w: number, min: number, max: number) => Math.min(max, Math.max(min, w));

/** Width for a drag: start width plus the movement toward the growing side, within bounds. */
export function dragWidth(startWidth: number, startX: number, x: number, o: Pick<PaneOptions, 'min' | 'max' | 'grow'>): number {
  const delta = o.grow === 'right' ? x - startX : startX - x;
  return clampWidth(startWidth + delta, o.min, o.max);
}

export function useResizablePane({ key, initial, min, max, grow }: PaneOptions) {
  const [width, setWidth] = useState(() => {
    const codec = numberRangeCodec(min, max);
    return readStored(key, initial, (t) => codec.parse(t));
  });
  const cleanup = useRef<(() => void) | null>(null);
  useEffect(() => () => cleanup.current?.(), []);

  const startResize = useCallback(
    (e: React.MouseEvent | MouseEvent) => {
      e.preventDefault();
      const startX = e.clientX;
      const startWidth = width;
      let latest = startWidth;
      let frame = 0;
      const body = document.body.style;
      const saved = { cursor: body.cursor, userSelect: body.userSelect };
      body.cursor = 'col-resize';
      body.userSelect = 'none';
      const move = (ev: MouseEvent) => {
        latest = dragWidth(startWidth, startX, ev.clientX, { min, max, grow });
        if (!frame) {
          frame = requestAnimationFrame(() => {
            frame = 0;
            setWidth(latest);
          });
        }
      };
      const up = () => {
        finish();
        setWidth(latest);
        writeStored(key, String(latest));
      };
      const finish = () => {
        window.removeEventListener('mousemove', move);
        window.removeEventListener('mouseup', up);
        if (frame) cancelAnimationFrame(frame);
        frame = 0;
        body.cursor = saved.cursor;
        body.userSelect = saved.userSelect;
        cleanup.current = null;
      };
      window.addEventListener('mousemove', move);
      window.addEventListener('mouseup', up);
      cleanup.current = finish;
    },
    [width, key, min, max, grow],
  );

  const reset = useCallback(() => {
    setWidth(initial);
    writeStored(key, String(initial));
  }, [key, initial]);

  return { width, startResize, reset };
}
