// Work that can wait until the frame now being prepared is on screen.

/** Runs fn in a task after the next frame's paint; answers a function that cancels it. */
export function afterPaint(fn: () => void): () => void {
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    window.clearTimeout(fallback);
    fn();
  };
  // a task queued from the frame's animation callback runs once that frame is painted
  const channel = new MessageChannel();
  channel.port1.onmessage = run;
  const frame = requestAnimationFrame(() => channel.port2.postMessage(null));
  // a hidden window draws no frames
  const fallback = window.setTimeout(run, 250);
  return () => {
    done = true;
    cancelAnimationFrame(frame);
    window.clearTimeout(fallback);
    channel.port1.close();
  };
}
