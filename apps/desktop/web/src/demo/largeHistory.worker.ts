// Writes a generated history's graph answer as JSON text on its own thread, as a back end does: the
// page gets the text only, and the objects it was written from never live in the page's memory.
import { largeGraph } from './largeHistory';

self.onmessage = (e: MessageEvent<number>) => {
  self.postMessage(JSON.stringify(largeGraph(e.data)));
};
