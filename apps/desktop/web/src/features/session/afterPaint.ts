// Work that the open workspace does not wait for (counts for badges, trust and hosting look-ups, the
// watcher) starts once the page has drawn: started earlier, its git runs compete for the processor with
// the first render, and its answers render the window again before that frame.

/** A window shown but not drawing (minimised, covered) gives no frames; the work starts anyway. */
export const AFTER_PAINT_LONGEST_MS = 1000;

/**
 * Runs `run` in a task after the next two frames (the first may come before a render already
 * queued), or after AFTER_PAINT_LONGEST_MS without frames. Answers the function that cancels it.
 */
export function afterPaint(run: () => void): () => void {
  let done = false;
  let frame = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const go = () => {
    if (done) return;
    done = true;
    cancel();
    run();
  };
  const cancel = () => {
    if (frame && typeof cancelAnimationFrame === 'function') cancelAnimationFrame(frame);
    if (timer !== undefined) clearTimeout(timer);
    frame = 0;
    timer = undefined;
  };
  if (typeof requestAnimationFrame !== 'function') {
    timer = setTimeout(go, 0);
  } else {
    frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => {
        frame = 0;
        if (timer !== undefined) clearTimeout(timer);
        timer = setTimeout(go, 0);
      });
    });
    timer = setTimeout(go, AFTER_PAINT_LONGEST_MS);
  }
  return () => {
    done = true;
    cancel();
  };
}
