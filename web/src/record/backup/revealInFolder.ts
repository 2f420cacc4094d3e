import { isDesktopShell } from "@/shell/startup/desktop";

/** Shows the saved backup in the file manager; only the real shell has one to show it in. */
export async function revealInFolder(path: string): Promise<void> {
  if (!isDesktopShell() || window.__quillBridgeMock) return;
  const { revealItemInDir } = await import("@/shell/ipc/opener");
  await revealItemInDir(path);
}
