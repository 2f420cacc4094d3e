// The practice services over the account's sign-in client, the data files, the pools and the study
// record; the bank run reports into the app store's `orbContent`.
import { pageSignInClient } from "@/account/pageSignInClient";
import { poolClient } from "@/content/pools";
import { currentLocale } from "@/i18n/locale";
import { bankSyncReported } from "@/practice/bankSyncStatus";
import { createPracticeServices } from "@/practice/practiceServices";
import { studyRecord } from "@/record/studyRecord";
import { dataFiles } from "@/shell/files/files";
import { webServiceBaseUrl } from "@/shell/startup/buildSettings";
import { isDesktopRuntime } from "@/shell/startup/desktop";
import { toeicLr } from "@/studyCore/examDefinition";
import { studyBand } from "@/studyCore/statistics/weakness";

export const practiceServices = createPracticeServices({
  baseUrl: webServiceBaseUrl,
  getAccessToken: async () => (await pageSignInClient()?.getAccessToken()) ?? null,
  fetch: (input, init) => fetch(input, init),
  files: dataFiles,
  pools: poolClient,
  locale: currentLocale,
  now: () => Date.now(),
  available: () => isDesktopRuntime() || (typeof window !== "undefined" && Boolean(window.__quillContentMock)),
  readEvents: () => studyRecord().readAll(),
  append: (record) => studyRecord().append(record),
  knownBand: studyBand,
  starterBand: toeicLr.bands[0]?.band ?? null,
  setStatus: bankSyncReported,
});
