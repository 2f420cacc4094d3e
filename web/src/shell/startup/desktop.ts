import { hasShellBridge } from "@/shell/ipc/internals";

/** Inside the desktop shell: its bridge object is injected before any page script runs. */
export function isDesktopShell(): boolean {
  return hasShellBridge();
}

/** Inside the shell, or in a browser where a test hook stands in for the bridge or an AI backend. */
export function isDesktopRuntime(): boolean {
  if (typeof window === "undefined") return false;
  const hooks = [
    window.__quillBridgeMock,
    window.__quillBridgeListen,
    window.__quillClaudeBackendMock,
    window.__quillCodexMock,
  ];
  return isDesktopShell() || hooks.some(Boolean);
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
