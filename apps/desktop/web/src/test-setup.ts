// Unit tests run in node: give them a window with local storage and a recording stand-in shell.
import { beforeEach } from 'vitest';

class MemoryStorage {
  private map = new Map<string, string>();
  getItem(k: string) {
    return this.map.has(k) ? this.map.get(k)! : null;
  }
  setItem(k: string, v: string) {
    this.map.set(k, String(v));
  }
  removeItem(k: string) {
    this.map.delete(k);
  }
  clear() {
    this.map.clear();
  }
}

export interface Recorded {
  command: string;
  args: Record<string, unknown>;
}

export const invoked: Recorded[] = [];
export const listeners = new Map<number, { event: string; handler: (e: { event: string; id: number; payload: unknown }) => void }>();
export const answers = new Map<string, (args: Record<string, unknown>) => unknown>();
let nextId = 1;

const g = globalThis as unknown as { window: unknown; localStorage: MemoryStorage };
g.localStorage = new MemoryStorage();
g.window = globalThis;
(globalThis as unknown as { __TARNVIK__: unknown }).__TARNVIK__ = {
  invoke(command: string, args: Record<string, unknown>) {
    invoked.push({ command, args: JSON.parse(JSON.stringify(args)) });
    const answer = answers.get(command);
    try {
      return Promise.resolve(answer ? answer(args) : null);
    } catch (e) {
      return Promise.reject(e);
    }
  },
  listen(event: string, handler: (e: { event: string; id: number; payload: unknown }) => void) {
    const id = nextId++;
    listeners.set(id, { event, handler });
    return Promise.resolve(id);
  },
  unlisten(id: number) {
    listeners.delete(id);
    return Promise.resolve();
  },
};

export function emit(event: string, payload: unknown) {
  for (const [id, l] of [...listeners.entries()]) if (l.event === event) l.handler({ event, id, payload });
}

beforeEach(() => {
  invoked.length = 0;
  answers.clear();
  g.localStorage.clear();
});
