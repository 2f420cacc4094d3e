// The application's one update controller and what's-new state, over the app store and the preferences.
import { currentLocale, type Locale } from "@/i18n/locale";
import { clock } from "@/shell/clock/clock";
import { saveAppPreferences } from "@/shell/preferences/appPreferences";
import type { Preferences } from "@/shell/preferences/preferences";
import { appSlice } from "@/shell/store/appSlice";
import { appStore } from "@/shell/store/appStore";
import type { UpdateState } from "@/shell/store/appState";
import { isDesktopShell } from "@/shell/startup/desktop";
import { embeddedNoteFiles } from "./embeddedNotes";
import { releaseNotesFor, type ReleaseNote } from "./releaseNotes";
import { createUpdateController, type UpdateBackend } from "./updateController";
import { createShellUpdaterBackend, mockBackend } from "./updaterBackend";
import { decideWhatsNew } from "./whatsNew";

// Read once at load: a test sets it before the page's script runs.
const updaterMock = typeof window === "undefined" ? undefined : window.__quillAppUpdaterMock;

function chooseBackend(): UpdateBackend | null {
  if (updaterMock) return mockBackend(updaterMock);
  if (!isDesktopShell()) return null;
  return createShellUpdaterBackend({
    async checkForUpdate(timeoutMs) {
      const { checkForUpdate } = await import("@/shell/ipc/updater");
      return checkForUpdate(timeoutMs);
    },
    async relaunch() {
      const { restart } = await import("@/shell/ipc/process");
      await restart();
    },
  });
}

export const updateController = createUpdateController({
  backend: chooseBackend(),
  now: () => clock.now(),
  every: (ms, run) => clock.every(ms, run),
});

const appUpdateSlice = appSlice("appUpdate", ["appUpdate", "whatsNewVersion", "introducedVersion"]);
const updateStateChanged = appUpdateSlice.event<UpdateState>("updateStateChanged", (_, appUpdate) => ({ appUpdate }));
const whatsNewShown = appUpdateSlice.event<string>("whatsNewShown", (_, whatsNewVersion) => ({ whatsNewVersion }));
const versionIntroduced = appUpdateSlice.event<{ version: string; closeBanner: boolean }>(
  "versionIntroduced",
  (state, { version, closeBanner }) => ({
    introducedVersion: version,
    whatsNewVersion: closeBanner ? null : state.whatsNewVersion,
  }),
);

let started = false;

/** Start-up: the store follows the controller from now on, and checks begin. */
export function startAppUpdate(runningVersion: string): void {
  if (started) return;
  started = true;
  updateController.state.subscribe((state) =>
    updateStateChanged({ ...state, version: state.version ?? runningVersion }),
  );
  updateController.start();
}

const notesByLocale = new Map<Locale, ReleaseNote[]>();

/** The embedded notes in the locale's words (Japanese where a version has none), newest first. */
export function releaseNotes(locale: Locale = currentLocale()): ReleaseNote[] {
  let notes = notesByLocale.get(locale);
  if (!notes) {
    notes = releaseNotesFor(embeddedNoteFiles, locale);
    notesByLocale.set(locale, notes);
  }
  return notes;
}

/** Start-up, with the preferences as loaded and the running version. */
export function decideAppWhatsNew(stored: Preferences, runningVersion: string): void {
  const noteVersions = new Set(releaseNotes("ja").map((note) => note.version));
  const decision = decideWhatsNew(stored, runningVersion, noteVersions);
  if (decision.kind === "firstRun") {
    versionIntroduced({ version: decision.introducedVersion, closeBanner: false });
    void saveAppPreferences();
  } else if (decision.kind === "show") {
    whatsNewShown(decision.version);
  }
}

/** The learner closed the what's-new banner: its version is acknowledged and stays so. */
export function closeWhatsNew(): Promise<void> {
  const version = appStore.get().whatsNewVersion;
  if (version === null) return Promise.resolve();
  versionIntroduced({ version, closeBanner: true });
  return saveAppPreferences();
}
