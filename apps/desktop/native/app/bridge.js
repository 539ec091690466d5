// Injected at document start into the top frame of the app's page: the page's only door to the
// back end. Frozen, so page code cannot replace it.
(() => {
  if (window.__TARNVIK__) return;
  const channel = window.webkit.messageHandlers.tarnvik;
  const call = async (message) => {
    const answer = JSON.parse(await channel.postMessage(JSON.stringify(message)));
    if (answer.ok) return answer.value;
    throw answer.error;
  };
  const listeners = new Map();
  let nextId = 1;
  const api = {
    invoke(name, args = {}) {
      return call({ kind: 'invoke', name: String(name), args: JSON.stringify(args ?? {}) });
    },
    async listen(event, handler) {
      if (typeof handler !== 'function') throw new TypeError('listen: handler must be a function');
      const id = nextId++;
      listeners.set(id, { event: String(event), handler });
      return id;
    },
    async unlisten(id) {
      listeners.delete(id);
    },
    // Events among the page's own listeners (the back end's events arrive the same way).
    async emit(event, payload = null) {
      emit(String(event), JSON.stringify(payload));
    },
    shell(operation, args = {}) {
      return call({ kind: 'shell', operation: String(operation), args: args ?? {} });
    },
  };
  const emit = (event, payloadText) => {
    let payload = null;
    try { payload = JSON.parse(payloadText); } catch (_) { return; }
    for (const [id, l] of listeners) {
      if (l.event !== event) continue;
      try { l.handler({ event, id, payload }); } catch (e) { console.error(e); }
    }
  };
  Object.defineProperty(window, '__TARNVIK_EMIT__', { value: emit, writable: false, configurable: false, enumerable: false });
  Object.defineProperty(window, '__TARNVIK__', { value: Object.freeze(api), writable: false, configurable: false, enumerable: false });
})();
