import { translate, markText } from "@/i18n/translate";
import type { Locale } from "@/i18n/locale";
import type { Clock } from "@/shell/clock/clock";
import { preferencesIntoState, preferredLocale, type LoadedPreferences } from "@/shell/preferences/preferences";
import type { AppState, Theme } from "@/shell/store/appState";
import type { AppStore } from "@/shell/store/appStore";
import type { OsFamily } from "./desktop";
import type { StartupServices } from "@/shell/startup/startupServices";
import { waitForClaude } from "./waitForClaude";

export const announcementsPeriodMs = 1_800_000;
export const studyRecordSyncPeriodMs = 300_000;
export const focusSyncAfterMs = 60_000;
export const focusClaudeRefreshAfterMs = 60_000;

export const setupFailedText = markText("AI との連携の準備に失敗しました。ネットワークを確認して再試行してください。");

export interface StartupDeps {
  store: AppStore;
  loadPreferences(): Promise<LoadedPreferences>;
  services: StartupServices;
  clock: Clock;
  isDesktopRuntime(): boolean;
  isDesktopShell(): boolean;
  readAppVersion(): Promise<string>;
  applyTheme(theme: Theme): void;
  switchLocale(locale: Locale): Promise<void>;
  osFamily(): OsFamily;
  onWindowFocus(listener: () => void): void;
}

export interface Startup {
  /** Single-flight for the page's lifetime: later calls get the first run's promise. */
  startApp(): Promise<void>;
  /** Shows the setup screen again and starts a fresh run without the install grace. */
  retryStartApp(): Promise<void>;
}

const ignore = () => {};

export function createStartup(deps: StartupDeps): Startup {
  const { store, services, clock } = deps;
  const patch = (changes: Partial<AppState>) => store.update((state) => ({ ...state, ...changes }));
  const installed = new Set<string>();
  const once = (name: string, install: () => void) => {
    if (installed.has(name)) return;
    installed.add(name);
    install();
  };
  let running: Promise<void> | null = null;
  let retry = false;
  let lastFocusRefresh: number | null = null;

  async function prepareAiTools(): Promise<void> {
    const tools = services.aiTools;
    const refreshBoth = () => Promise.all([tools.refreshClaudeStatus(), tools.refreshCodexStatus()]);
    const anyReady = () => store.get().claudeReady === true || store.get().codexReady === true;
    await refreshBoth();
    if (anyReady()) return;
    await waitForClaude(tools.claudeInstall, retry, clock);
    await refreshBoth();
    if (!anyReady()) patch({ setupError: translate(setupFailedText) });
  }

  function syncEverything(): void {
    const account = services.account;
    const content = services.content;
    void (async () => {
      await account.refreshAccount();
      await account.decideSyncConsent();
      void account.syncStudyRecord();
      await content.syncContentBanks();
    })().catch(ignore);
  }

  function onFocus(): void {
    const now = clock.now();
    void services.content.syncContentBanks().catch(ignore);
    const account = services.account;
    const lastSync = account.lastSyncStartedAt();
    if (lastSync === null || now - lastSync > focusSyncAfterMs) void account.syncStudyRecord().catch(ignore);
    if (lastFocusRefresh === null || now - lastFocusRefresh >= focusClaudeRefreshAfterMs) {
      lastFocusRefresh = now;
      void services.aiTools.refreshClaudeStatus().catch(ignore);
    }
  }

  async function run(): Promise<void> {
    if (!deps.isDesktopRuntime()) {
      patch({ initializing: false });
      return;
    }
    let version = "0.0.0";
    try {
      once("error-capture", () => services.telemetry.captureUncaughtErrors());
      once("ai-sign-in", () => services.aiTools.watchAiSignIn());
      // Guards itself, so a failed subscription is tried again on the next run.
      void services.aiTools.listenToolUpkeep().catch(ignore);

      const loaded = await deps.loadPreferences();
      // The language's texts are read before the state names it, so nothing draws in a language
      // whose table is not in yet.
      await deps.switchLocale(preferredLocale(loaded.record));
      store.update((state) => preferencesIntoState(state, loaded));
      deps.applyTheme(store.get().theme);

      version = await deps.readAppVersion();
      services.aiTools.decideWhatsNew(loaded.record, version);
      const appVersion = version;
      once("telemetry", () => {
        void services.telemetry
          .startTelemetry({
            enabled: store.get().telemetry,
            canSend: deps.isDesktopShell(),
            persona: () => store.get().persona,
            meta: () => ({ version: appVersion, os: deps.osFamily(), locale: store.get().locale }),
          })
          .catch(ignore);
      });

      await prepareAiTools();
      patch({ initializing: false });
    } catch (error) {
      // A broken step must not open an application that looks ready; the learner gets the retry.
      console.error("setup failed", error);
      patch({ initializing: false, setupError: translate(setupFailedText) });
    }

    // Background work starts whatever the setup phase gave, so update checks and sync run behind it.
    once("app-update", () => services.aiTools.startAppUpdate(version));
    void services.announcements.refreshAnnouncements().catch(ignore);
    once("announcements-timer", () =>
      clock.every(announcementsPeriodMs, () => void services.announcements.refreshAnnouncements().catch(ignore)),
    );
    if (deps.isDesktopShell()) void services.content.seedBuiltInPools(store.get().locale).catch(ignore);
    syncEverything();
    once("sync-timers", () => {
      clock.every(studyRecordSyncPeriodMs, () => void services.account.syncStudyRecord().catch(ignore));
      deps.onWindowFocus(onFocus);
    });
  }

  function startApp(): Promise<void> {
    running ??= run();
    return running;
  }

  function retryStartApp(): Promise<void> {
    patch({ initializing: true, setupError: null });
    retry = true;
    running = null;
    return startApp();
  }

  return { startApp, retryStartApp };
}
