// The study-record sync over the account's sign-in client, the backend's settings, the data files
// and the study record; its banner (the settings card, in syncSettingsCard.tsx, loads with the
// settings screen).
import { pageSignInClient } from "@/account/pageSignInClient";
import { bankQuestionIds } from "@/record/backup/bankQuestionIds";
import { plainStudyRecord, studyRecord } from "@/record/studyRecord";
import { dataFiles } from "@/shell/files/files";
import { saveAppPreferences } from "@/shell/preferences/appPreferences";
import { cloudBackendSettings } from "@/shell/startup/buildSettings";
import { isDesktopRuntime } from "@/shell/startup/desktop";
import { openLegalPage } from "@/shell/startup/outsideLinks";
import { appStore, patchAppState } from "@/shell/store/appStore";
import { createLearningSync } from "@/sync/learningSync";
import { personaSynced } from "@/tutor/personas/choosePersona";
import { SyncConsentBanner } from "@/sync/SyncConsentBanner";
import { createSyncRemote, type SyncRemote } from "@/sync/syncRemote";

declare global {
  interface Window {
    /** Replaces the backend in window tests. */
    __quillSyncRemoteMock?: SyncRemote;
  }
}

function remoteFor(userId: string): SyncRemote | null {
  const mock = typeof window === "undefined" ? undefined : window.__quillSyncRemoteMock;
  if (mock) return mock;
  if (!isDesktopRuntime()) return null;
  const settings = cloudBackendSettings();
  if (!settings) return null;
  return createSyncRemote({
    baseUrl: settings.url,
    publishableKey: settings.publishableKey,
    userId,
    getAccessToken: async () => (await pageSignInClient()?.getAccessToken()) ?? null,
    fetch: (input, init) => fetch(input, init),
  });
}

export const learningSync = createLearningSync({
  files: dataFiles,
  getState: () => appStore.get(),
  patchState: patchAppState,
  adoptPersona: personaSynced,
  readEvents: () => studyRecord().readAll(),
  append: (record) => studyRecord().append(record),
  appendPulled: (record) => plainStudyRecord().append(record),
  remoteFor: (user) => remoteFor(user.id),
  bankQuestionIds: () => bankQuestionIds(dataFiles),
  savePreferences: saveAppPreferences,
  now: () => Date.now(),
  log: (message, failure) => console.warn(message, failure),
});

export const recordConsent = (granted: boolean) => learningSync.recordConsent(granted);

export function SyncConsentNotice() {
  return (
    <SyncConsentBanner
      recordConsent={recordConsent}
      openPrivacy={() => void openLegalPage("privacy").catch(() => {})}
    />
  );
}
