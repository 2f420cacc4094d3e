import type { Locale } from "../../i18n/locale";
import type { Preferences } from "../preferences/preferences";
import type { OsFamily } from "../startup/desktop";
import type { ClaudeInstall } from "../startup/waitForClaude";

export interface TelemetryStart {
  enabled: boolean;
  canSend: boolean;
  persona: () => string;
  meta: () => { version: string; os: OsFamily; locale: Locale };
}

/** The services of the other parts of the application that the start-up drives, by the names they own. */
export interface StartupServices {
  telemetry?: {
    captureUncaughtErrors(): void;
    startTelemetry(options: TelemetryStart): Promise<void>;
    recordSignal(name: string, props: Record<string, unknown>): void;
    reportRenderError(error: unknown): void;
  };
  aiTools?: {
    watchChatGptSignIn(): void;
    listenToolUpkeep(): Promise<void>;
    decideWhatsNew(record: Preferences, version: string): void;
    refreshClaudeStatus(): Promise<void>;
    refreshCodexStatus(): Promise<void>;
    claudeInstall: ClaudeInstall;
    startAppUpdate(version: string): void;
    refreshCodexUsage(): Promise<void>;
  };
  announcements?: {
    refreshAnnouncements(): Promise<void>;
  };
  account?: {
    refreshAccount(): Promise<void>;
    decideSyncConsent(): Promise<void>;
    syncStudyRecord(): Promise<void>;
    /** When the last sync of the study record started (ms since the epoch), or null before the first. */
    lastSyncStartedAt(): number | null;
  };
  content?: {
    seedBuiltInPools(locale: Locale): Promise<void>;
    syncContentBanks(options?: { force?: boolean }): Promise<void>;
  };
}

/**
 * The services as built so far. A missing entry means its steps are skipped: the application opens
 * without them and each joins here when it is built.
 */
export const laterServices: StartupServices = {
  // Error capture and usage telemetry: not built yet.
  telemetry: undefined,
  // AI tool client, upkeep events, what's new and application update: not built yet, so the start-up
  // does not wait for an AI tool.
  aiTools: undefined,
  // Announcements: not built yet.
  announcements: undefined,
  // Sign-in and cloud sync of the study record: not built yet.
  account: undefined,
  // Built-in question pools and downloaded question banks: not built yet.
  content: undefined,
};
