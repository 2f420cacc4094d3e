import { hasShellBridge } from "@/shell/ipc/internals";

/** Inside the desktop shell: its bridge object is injected before any page script runs. */
export function isDesktopShell(): boolean {
  return hasShellBridge();
}

/** Inside the shell, or in a browser whose bridge or Claude backend is replaced by a test hook. */
export function isDesktopApp(): boolean {
  if (typeof window === "undefined") return false;
  const hooks = window as unknown as { __quillClaudeBackendMock?: unknown };
  return isDesktopShell() || Boolean(hooks.__quillClaudeBackendMock) || Boolean(window.__quillBridgeMock);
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
