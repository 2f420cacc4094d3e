// IpcBridge: the page's one road to the application's commands and the shell's events.
// Window test hooks replace the shell; both are read again at every call.
import { shellInternals, type ArgsJson } from "./internals";
import type { UnlistenFn } from "./event";

export type { ArgsJson, UnlistenFn };
/**
 * A command call as the bridge makes it; clients of the commands take one, so tests can answer instead.
 * `argsJson`, when given, is `args` already written as JSON text, or as that text's UTF-8 bytes, which
 * the shell is sent as it stands: a client that keeps most of a large call written spares the bridge
 * writing it again, and given bytes, converting it again.
 */
export type Invoke = (command: string, args: Record<string, unknown>, argsJson?: ArgsJson) => Promise<unknown>;
export type BridgeMock = (cmd: string, args: Record<string, unknown>) => unknown;
export type BridgeListen = <T>(event: string, handler: (payload: T) => void) => UnlistenFn | Promise<UnlistenFn>;

declare global {
  interface Window {
    __quillBridgeMock?: BridgeMock;
    __quillBridgeListen?: BridgeListen;
  }
}

/** What a call failed with, as text: a command fails with a plain text, the page with an error object. */
export function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

export const IpcBridge = {
  /**
   * Calls a command; rejects with exactly what the native side (or the mock) failed with. `argsJson`
   * is as for `Invoke`; the mock is handed `args`.
   */
  async invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}, argsJson?: ArgsJson): Promise<T> {
    const mock = window.__quillBridgeMock;
    if (mock) {
      if (typeof mock !== "function") throw new TypeError("__quillBridgeMock is not a function");
      return (await mock(cmd, args)) as T;
    }
    return (await shellInternals().invoke(cmd, args, argsJson)) as T;
  },

  /** Subscribes to an event; resolves with the function that ends the subscription. */
  async listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<UnlistenFn> {
    const listenHook = window.__quillBridgeListen;
    if (listenHook) return listenHook(event, handler);
    // Under the command mock events are off unless the listen hook is set too.
    if (window.__quillBridgeMock) return () => {};
    const events = await import("./event");
    return events.listen(event, handler);
  },
};
