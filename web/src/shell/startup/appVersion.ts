import { isDesktopShell } from "./desktop";

const longestVersion = 20;

/** The application version; never fails ("0.0.0" when the shell cannot tell). */
export async function readAppVersion(): Promise<string> {
  const mock = window.__quillAppVersionMock;
  if (typeof mock === "string" && mock !== "") return mock;
  if (!isDesktopShell()) return "0.0.0-dev";
  try {
    const { appVersion } = await import("@/shell/ipc/app-version");
    return (await appVersion()).slice(0, longestVersion);
  } catch {
    return "0.0.0";
  }
}
