function windowValue(name: string): unknown {
  if (typeof window === "undefined") return undefined;
  return (window as unknown as Record<string, unknown>)[name];
}

/** Inside the desktop shell: its bridge object is injected before any page script runs. */
export function isDesktopShell(): boolean {
  return Boolean(windowValue("__QUILL_INTERNALS__"));
}

/** Inside the shell, or in a browser whose bridge or Claude backend is replaced by a test hook. */
export function isDesktopApp(): boolean {
  return isDesktopShell() || Boolean(windowValue("__quillClaudeBackendMock")) || Boolean(windowValue("__quillBridgeMock"));
}

export type OsFamily = "mac" | "windows" | "linux" | "other";

/** The learner's operating system, for the usage data only. */
export function osFamily(): OsFamily {
  const agent = typeof navigator === "undefined" ? "" : navigator.userAgent.toLowerCase();
  if (agent.includes("mac")) return "mac";
  if (agent.includes("windows")) return "windows";
  if (agent.includes("linux")) return "linux";
  return "other";
}
