import type { StartupServices } from "@/shell/startup/startupServices";
import { poolClient, seedBuiltInPools } from "@/content/pools";
import { accountActions } from "./account/accountWiring";
import { announcementsService } from "./announcements/announcementsWiring";
import { practiceServices } from "./practice/practiceWiring";

/**
 * The services of the application's parts, as built so far. A missing entry means its steps are skipped: the application opens
 * without them and each joins here when it is built.
 */
export const appServices: StartupServices = {
  // Error capture and usage telemetry: not built yet.
  telemetry: undefined,
  // AI tool client, upkeep events, what's new and application update: not built yet, so the start-up
  // does not wait for an AI tool.
  aiTools: undefined,
  // Announcements from the maker's web service.
  announcements: { refreshAnnouncements: () => announcementsService.refreshAnnouncements() },
  // Sign-in; the consent decision and the cloud sync of the study record are not built yet.
  account: {
    refreshAccount: () => accountActions.refreshAccount(),
    decideSyncConsent: async () => {},
    syncStudyRecord: async () => {},
    lastSyncStartedAt: () => null,
  },
  // Built-in question pools and the downloaded question banks.
  content: {
    seedBuiltInPools: (locale) => seedBuiltInPools(poolClient, locale),
    syncContentBanks: (options) => practiceServices.runBankSync(options?.force ?? false),
  },
};
