// A change of what a view shows, noticed while it draws: the state it resets is set in the same render,
// so the change leaves no state update of its own queued for React's next task (one left there would run
// between the next answer's frame and its paint).
import { useState } from 'react';

/** Whether key's items differ from the last render's; true in the render that sees the change. */
export function useKeyChange(key: readonly unknown[] | null): boolean {
  const [seen, setSeen] = useState(key);
  const changed = key === null || seen === null ? key !== seen : key.length !== seen.length || key.some((v, i) => v !== seen[i]);
  if (changed) setSeen(key);
  return changed;
}
