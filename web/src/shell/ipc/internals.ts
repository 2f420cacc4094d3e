// The bridge object that the desktop shell injects into its pages before any page script
// runs. Only the modules of this folder touch it.

/** A call's arguments already written: as JSON text, or as that text's UTF-8 bytes. */
export type ArgsJson = string | Uint8Array;

export interface ShellInternals {
  /** `argsJson`, when given, travels instead of `args` written anew. */
  invoke(cmd: string, args?: Record<string, unknown>, argsJson?: ArgsJson): Promise<unknown>;
  transformCallback(callback: (payload: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  openChannel(onMessage: (message: string) => void): number;
}

declare global {
  interface Window {
    __QUILL_INTERNALS__?: ShellInternals;
  }
}

/** True inside the desktop shell, whose bridge object is on the window. */
export function hasShellBridge(): boolean {
  return typeof window !== "undefined" && window.__QUILL_INTERNALS__ !== undefined;
}

export function shellInternals(): ShellInternals {
  const internals = typeof window === "undefined" ? undefined : window.__QUILL_INTERNALS__;
  if (!internals) throw new Error("the desktop shell's bridge is not available");
  return internals;
}
