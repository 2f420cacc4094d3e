// Injected into the top frame before any page script runs: the page's only road to the
// native side. Calls travel as JSON text to the "quill" message handler, whose reply is
// {"ok": true, "value": ...} or {"ok": false, "error": ...} as JSON text, or for a large
// text answer that object itself; the native side delivers channel envelopes and event
// payloads by calling runCallback. Every call carries the frame key, which only this
// top-frame script knows: the handler is reachable from frames inside the page too, and
// the shell answers none of them.
// Where the web process has the shell's extension, it offers a function that takes a large
// answer by token; this script keeps it from the page and calls through "quillBulk", whose
// replies may be {"ok": true, "bulk": token} for a text sent ahead that way.
(() => {
  if (window.__QUILL_INTERNALS__) return;
  const takeAnswer = window.__QUILL_TAKE_ANSWER__;
  delete window.__QUILL_TAKE_ANSWER__;
  const handlers = window.webkit.messageHandlers;
  const handler = typeof takeAnswer === "function" ? handlers.quillBulk : handlers.quill;
  const frameKey = "%QUILL_FRAME_KEY%";
  const decoder = new TextDecoder();
  const callbacks = new Map();
  let nextCallbackId = 1;

  const transformCallback = (fn, once = false) => {
    const id = nextCallbackId++;
    callbacks.set(id, (payload) => {
      if (once) callbacks.delete(id);
      if (fn) fn(payload);
    });
    return id;
  };

  const unregisterCallback = (id) => {
    callbacks.delete(id);
  };

  const runCallback = (id, payload) => {
    const callback = callbacks.get(id);
    if (callback) callback(payload);
  };

  const invoke = (cmd, args = {}) => {
    let body;
    try {
      body = JSON.stringify({ cmd, args, frameKey });
    } catch (error) {
      return Promise.reject(error);
    }
    return handler.postMessage(body).then((reply) => {
      const answer = typeof reply === "string" ? JSON.parse(reply) : reply;
      if (answer.bulk) {
        const bytes = takeAnswer(answer.bulk);
        if (bytes === null) throw `${cmd}: the answer was lost on its way to the page`;
        return decoder.decode(bytes);
      }
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  };

  // Native sends {index, message} and finally {index, end: true}, where index of the end
  // marker is the count of messages. Posts from worker threads may arrive out of order,
  // so early arrivals wait until the gap before them is filled.
  const openChannel = (onMessage) => {
    const early = new Map();
    let nextIndex = 0;
    let endIndex = null;
    const id = transformCallback((envelope) => {
      if (envelope.end) endIndex = envelope.index;
      else early.set(envelope.index, envelope.message);
      while (early.has(nextIndex)) {
        const message = early.get(nextIndex);
        early.delete(nextIndex);
        nextIndex += 1;
        try {
          onMessage(message);
        } catch (error) {
          setTimeout(() => {
            throw error;
          });
        }
      }
      if (endIndex !== null && nextIndex >= endIndex) unregisterCallback(id);
    });
    return id;
  };

  Object.defineProperty(window, "__QUILL_INTERNALS__", {
    value: Object.freeze({ invoke, transformCallback, unregisterCallback, runCallback, openChannel }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
