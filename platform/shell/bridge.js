// Injected into the top frame before any page script runs: the page's only road to the
// native side. Calls travel as JSON text to the "quill" message handler, whose reply is
// {"ok": true, "value": ...} or {"ok": false, "error": ...} as JSON text, or for a large
// text answer that object itself; the native side delivers channel envelopes and event
// payloads by calling runCallback. Every call carries the frame key, which only this
// top-frame script knows: the handler is reachable from frames inside the page too, and
// the shell answers none of them.
// Where the web process has the shell's extension, it offers a carrier of large messages,
// which this script keeps from the page: calls then go to "quillLarge", a large call as
// {large: token} after its text went ahead through the carrier, and a reply may be
// {"large": token, "ok": true} for an answer that came the same way.
(() => {
  if (window.__QUILL_INTERNALS__) return;
  const carrier = window.__QUILL_LARGE__;
  delete window.__QUILL_LARGE__;
  const handlers = window.webkit.messageHandlers;
  const handler = carrier ? handlers.quillLarge : handlers.quill;
  // Below this size a call or an answer goes as it is; the shell keeps the same line.
  const largeText = 64 * 1024;
  const frameKey = "%QUILL_FRAME_KEY%";
  const decoder = new TextDecoder();
  const encoder = new TextEncoder();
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

  // The call's text around argsJson, which stands where JSON.stringify would write args: as UTF-8
  // bytes when argsJson came as bytes, which the carrier then sends without converting them.
  const callAround = (cmd, argsJson) => {
    const head = `{"cmd":${JSON.stringify(cmd)},"args":`;
    const tail = `,"frameKey":${JSON.stringify(frameKey)}}`;
    if (typeof argsJson === "string") return head + argsJson + tail;
    const [headBytes, tailBytes] = [encoder.encode(head), encoder.encode(tail)];
    const bytes = new Uint8Array(headBytes.length + argsJson.length + tailBytes.length);
    bytes.set(headBytes);
    bytes.set(argsJson, headBytes.length);
    bytes.set(tailBytes, headBytes.length + argsJson.length);
    return bytes;
  };

  // argsJson, when given, is args already written as JSON text, or as that text's UTF-8 bytes, by a
  // caller that keeps most of a large call written; it goes as it stands.
  const invoke = (cmd, args = {}, argsJson) => {
    let body;
    try {
      body =
        typeof argsJson === "string" || argsJson instanceof Uint8Array
          ? callAround(cmd, argsJson)
          : JSON.stringify({ cmd, args, frameKey });
    } catch (error) {
      return Promise.reject(error);
    }
    const token = carrier && body.length >= largeText ? carrier.send(body) : null;
    const posted = token !== null ? { large: token } : typeof body === "string" ? body : decoder.decode(body);
    return handler.postMessage(posted).then((reply) => {
      const answer = typeof reply === "string" ? JSON.parse(reply) : reply;
      if (answer.large) {
        const bytes = carrier.take(answer.large);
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
