import type { StartupServices } from "@/shell/startup/startupServices";
import { poolClient, seedBuiltInPools } from "@/content/pools";
import { captureUncaughtErrors, recordSignal, reportRenderError, telemetry } from "@/telemetry/telemetry";
import { accountActions } from "./account/accountWiring";
import { aiToolsServices } from "./aiSetup/aiSetupWiring";
import { announcementsService } from "./announcements/announcementsWiring";
import { learningSync } from "./sync/syncWiring";
import { practiceServices } from "./practice/practiceWiring";

/**
 * The services of the application's parts, as built so far. A missing entry means its steps are skipped: the application opens
 * without them and each joins here when it is built.
 */
export const appServices: StartupServices = {
  // Error capture and usage telemetry.
  telemetry: {
    captureUncaughtErrors,
    startTelemetry: (options) => telemetry.start(options),
    recordSignal,
    reportRenderError,
  },
  // The AI tools' readiness, upkeep events and the ChatGPT sign-in watch, what's new and the application
  // update. Each entry reads the bundle when called, as the bundle's module reads this one.
  aiTools: {
    watchChatGptSignIn: () => aiToolsServices.watchChatGptSignIn(),
    listenToolUpkeep: () => aiToolsServices.listenToolUpkeep(),
    decideWhatsNew: (record, version) => aiToolsServices.decideWhatsNew(record, version),
    refreshClaudeStatus: () => aiToolsServices.refreshClaudeStatus(),
    refreshCodexStatus: () => aiToolsServices.refreshCodexStatus(),
    claudeInstall: {
      readState: () => aiToolsServices.claudeInstall.readState(),
      install: () => aiToolsServices.claudeInstall.install(),
      upkeepInstallFailed: () => aiToolsServices.claudeInstall.upkeepInstallFailed(),
      forgetUpkeepFailure: () => aiToolsServices.claudeInstall.forgetUpkeepFailure(),
    },
    startAppUpdate: (version) => aiToolsServices.startAppUpdate(version),
    refreshCodexUsage: () => aiToolsServices.refreshCodexUsage(),
  },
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
