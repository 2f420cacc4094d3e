import type { Locale } from "@/i18n/locale";
import type { Preferences } from "@/shell/preferences/preferences";
import type { OsFamily } from "@/shell/startup/desktop";
import type { ClaudeInstall } from "@/shell/startup/waitForClaude";

export interface TelemetryStart {
  enabled: boolean;
  canSend: boolean;
  persona: () => string;
  meta: () => { version: string; os: OsFamily; locale: Locale };
}

/** The services of the other parts of the application that the start-up drives, by the names they own. */
export interface StartupServices {
  telemetry: {
    captureUncaughtErrors(): void;
    startTelemetry(options: TelemetryStart): Promise<void>;
    recordSignal(name: string, props: Record<string, unknown>): void;
    reportRenderError(error: unknown): void;
  };
  aiTools: {
    watchAiSignIn(): void;
    listenToolUpkeep(): Promise<void>;
    decideWhatsNew(record: Preferences, version: string): void;
    refreshClaudeStatus(): Promise<void>;
    refreshCodexStatus(): Promise<void>;
    claudeInstall: ClaudeInstall;
    startAppUpdate(version: string): void;
    refreshCodexUsage(): Promise<void>;
  };
  announcements: {
    refreshAnnouncements(): Promise<void>;
  };
  account: {
    refreshAccount(): Promise<void>;
    decideSyncConsent(): Promise<void>;
    syncStudyRecord(): Promise<void>;
    /** When the last sync of the study record started (ms since the epoch), or null before the first. */
    lastSyncStartedAt(): number | null;
  };
  content: {
    seedBuiltInPools(locale: Locale): Promise<void>;
    syncContentBanks(options?: { force?: boolean }): Promise<void>;
  };
}
