import { webServiceBaseUrl } from "./buildSettings";
import { isDesktopShell } from "./desktop";

export type LegalPage = "terms" | "privacy" | "tokushoho";

/**
 * Opens an address in the learner's browser. A failure of the shell's opener reaches the caller;
 * callers that do not wait leave it to the page's error capture.
 */
export async function openExternal(url: string): Promise<void> {
  if (!isDesktopShell()) {
    window.open(url, "_blank", "noopener");
    return;
  }
  const { openUrl } = await import("@/shell/ipc/opener");
  await openUrl(url);
}

export function openLegalPage(page: LegalPage): Promise<void> {
  return openExternal(`${webServiceBaseUrl}/legal/${page}`);
}
