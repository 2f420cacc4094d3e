import { revealItemInDir } from "../../shell/ipc/opener";
import { isDesktopShell } from "../../shell/startup/desktop";

/** Shows the saved backup in the file manager; only the real shell has one to show it in. */
export async function revealInFolder(path: string): Promise<void> {
  if (!isDesktopShell() || window.__quillBridgeMock) return;
  await revealItemInDir(path);
}
