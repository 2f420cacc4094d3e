import type { StartupServices } from "@/shell/startup/startupServices";
import { poolClient, seedBuiltInPools } from "@/content/pools";
import { captureUncaughtErrors, recordSignal, reportRenderError, telemetry } from "@/telemetry/telemetry";
import { accountActions } from "./account/accountWiring";
import { aiToolsServices } from "./aiSetup/aiSetupWiring";
import { announcementsService } from "./announcements/announcementsWiring";
import { learningSync } from "./sync/syncWiring";
import { practiceServices } from "./practice/practiceWiring";

/** The services of the application's parts that the start-up drives. */
export const appServices: StartupServices = {
  // Error capture and usage telemetry.
  telemetry: {
    captureUncaughtErrors,
    startTelemetry: (options) => telemetry.start(options),
    recordSignal,
    reportRenderError,
  },
  // The AI tools' readiness, upkeep events and the ChatGPT sign-in watch, what's new and the application
  // update.
  aiTools: aiToolsServices,
  // Announcements from the maker's web service.
  announcements: { refreshAnnouncements: () => announcementsService.refreshAnnouncements() },
  // Sign-in, the consent decision and the cloud sync of the study record.
  account: {
    refreshAccount: () => accountActions.refreshAccount(),
    decideSyncConsent: () => learningSync.decideConsent(),
    syncStudyRecord: () => learningSync.sync(),
    lastSyncStartedAt: () => learningSync.lastSyncStartedAt(),
  },
  // Built-in question pools and the downloaded question banks.
  content: {
    seedBuiltInPools: (locale) => seedBuiltInPools(poolClient, locale),
    syncContentBanks: (options) => practiceServices.runBankSync(options?.force ?? false),
  },
};
