// Test support: runs the shell's real injected bridge script in jsdom over a fake
// message handler, so tests see the page side exactly as the shell serves it.
// eslint-disable-next-line no-restricted-imports -- the shell's own script, outside the web tree
import bridgeScript from "../../../../platform/shell/bridge.js?raw";

export type NativeAnswer = { ok: true; value: unknown } | { ok: false; error: unknown };
export type NativeSide = (call: { cmd: string; args: Record<string, unknown> }) => NativeAnswer | Promise<NativeAnswer>;

const handler = { native: (() => ({ ok: true, value: null })) as NativeSide };

/** Injects the bridge once per test file; `answer` plays the native side until replaced. */
export function installFakeShell(answer: NativeSide): void {
  handler.native = answer;
  if (window.__QUILL_INTERNALS__) return;
  (window as unknown as { webkit: unknown }).webkit = {
    messageHandlers: {
      quill: {
        // The frame key is the shell's own check; the native side under test sees the call.
        postMessage: async (body: string) => {
          const { cmd, args } = JSON.parse(body);
          return JSON.stringify(await handler.native({ cmd, args }));
        },
      },
    },
  };
  new Function(bridgeScript)();
}

/** What the native side does to deliver a channel envelope or an event payload. */
export function deliver(callbackId: number, payload: unknown): void {
  (window.__QUILL_INTERNALS__ as unknown as NativeDelivery).runCallback(callbackId, payload);
}

interface NativeDelivery {
  runCallback(id: number, payload: unknown): void;
}
