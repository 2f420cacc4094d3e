// The shell's app plug-in: the application version. Load lazily; use inside the shell.
import { shellInternals } from "./internals";

declare global {
  interface Window {
    __quillAppVersionMock?: string;
  }
}

/** The version text the shell reports, or the test hook's text when one is set. */
export async function appVersion(): Promise<string> {
  const mock = window.__quillAppVersionMock;
  if (typeof mock === "string" && mock !== "") return mock;
  const version = await shellInternals().invoke("plugin:app|version");
  if (typeof version !== "string") throw new TypeError("the shell reported no version text");
  return version;
}
