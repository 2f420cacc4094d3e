// The update backends: the shell's self-updater, or the stand-in a test puts on the window.
import type { DownloadEvent, ShellUpdate } from "@/shell/ipc/updater";
import type { UpdateBackend } from "./updateController";

export const checkTimeoutMs = 20_000;

/** The shell's updater and process plug-ins as the backend needs them. */
export interface ShellUpdater {
  checkForUpdate(timeoutMs: number): Promise<ShellUpdate | null>;
  relaunch(): Promise<void>;
}

/** The download's events as a share of the whole: null while the size is unknown, 1 once it is finished. */
export function progressTracker(report: (progress: number | null) => void): (event: DownloadEvent) => void {
  let total = 0;
  let downloaded = 0;
  return (event) => {
    switch (event.event) {
      case "Started":
        total = event.contentLength ?? 0;
        report(total > 0 ? 0 : null);
        break;
      case "Progress":
        downloaded += event.chunkLength;
        report(total > 0 ? Math.min(1, downloaded / total) : null);
        break;
      default:
        report(1);
    }
  };
}

export function createShellUpdaterBackend(shell: ShellUpdater): UpdateBackend {
  // The update the last check found; install works on it.
  let found: ShellUpdate | null = null;
  return {
    mode: "updater",
    async check() {
      found = await shell.checkForUpdate(checkTimeoutMs);
      return found === null ? null : { version: found.version, notes: found.body, date: found.date };
    },
    async install(onProgress) {
      if (!found) throw new Error("no update");
      await found.downloadAndInstall(progressTracker(onProgress));
    },
    relaunch: () => shell.relaunch(),
  };
}

/** What a test puts under `__quillAppUpdaterMock`. */
export interface AppUpdaterMock {
  check(): Promise<{ version: string; notes?: string | null; date?: string | null } | null>;
  install(onProgress: (progress: number | null) => void): Promise<void>;
  relaunch(): Promise<void>;
}

declare global {
  interface Window {
    /** Replaces the shell's self-updater in browser tests; read once when the page loads. */
    __quillAppUpdaterMock?: AppUpdaterMock;
  }
}

export function mockBackend(mock: AppUpdaterMock): UpdateBackend {
  return {
    mode: "updater",
    async check() {
      const found = await mock.check();
      return found ? { version: found.version, notes: found.notes ?? null, date: found.date ?? null } : null;
    },
    install: (onProgress) => mock.install(onProgress),
    relaunch: () => mock.relaunch(),
  };
}
