import { clock } from "@/shell/clock/clock";
import { createDataFiles } from "@/shell/files/dataFiles";
import { createObservableStore } from "@/shell/store/observableStore";
import { createMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { createPreferencesFile, preferencesPath } from "@/shell/preferences/preferencesFile";
import { initialAppState, type AppState } from "@/shell/store/appState";
import type { StartupServices } from "@/shell/startup/startupServices";
import { createStartup, setupFailedText, type StartupDeps } from "./startApp";

interface Tools {
  claude: boolean;
  codex: boolean;
  installing: boolean;
}

/** Services that log each call by name; the AI tools report what `tools` says. */
function setUp({
  tools = { claude: true, codex: false, installing: false } as Tools,
  shell = true,
  desktop = true,
} = {}) {
  const log: string[] = [];
  const store = createObservableStore<AppState>(initialAppState());
  const focus: Array<() => void> = [];
  let lastSync: number | null = null;
  const call = (name: string) => async () => void log.push(name);
  const services: StartupServices = {
    telemetry: {
      captureUncaughtErrors: () => void log.push("captureUncaughtErrors"),
      startTelemetry: async (options) => void log.push(`startTelemetry enabled=${options.enabled}`),
      recordSignal: () => {},
      reportRenderError: () => {},
    },
    aiTools: {
      watchAiSignIn: () => void log.push("watchAiSignIn"),
      listenToolUpkeep: call("listenToolUpkeep"),
      decideWhatsNew: (record, version) => void log.push(`decideWhatsNew ${JSON.stringify(record)} ${version}`),
      refreshClaudeStatus: async () => {
        log.push("refreshClaudeStatus");
        store.update((state) => ({ ...state, claudeReady: tools.claude }));
      },
      refreshCodexStatus: async () => {
        log.push("refreshCodexStatus");
        store.update((state) => ({ ...state, codexReady: tools.codex }));
      },
      claudeInstall: {
        readState: async () => ({ present: tools.claude, installing: tools.installing }),
        install: async () => {
          log.push("install claude");
          return "failed";
        },
        upkeepInstallFailed: () => false,
        forgetUpkeepFailure: () => {},
      },
      startAppUpdate: (version) => void log.push(`startAppUpdate ${version}`),
      refreshCodexUsage: async () => {},
    },
    announcements: { refreshAnnouncements: call("refreshAnnouncements") },
    account: {
      refreshAccount: call("refreshAccount"),
      decideSyncConsent: call("decideSyncConsent"),
      syncStudyRecord: async () => {
        log.push("syncStudyRecord");
        lastSync = Date.now();
      },
      lastSyncStartedAt: () => lastSync,
    },
    content: {
      seedBuiltInPools: async (locale) => void log.push(`seedBuiltInPools ${locale}`),
      syncContentBanks: call("syncContentBanks"),
    },
  };
  const bridge = createMemoryBridge({ [preferencesPath]: JSON.stringify({ theme: "dark", locale: "ko" }) });
  const preferencesFile = createPreferencesFile(createDataFiles(bridge.invoke));
  const deps: StartupDeps = {
    store,
    loadPreferences: () => preferencesFile.load(),
    services,
    clock,
    isDesktopRuntime: () => desktop,
    isDesktopShell: () => shell,
    readAppVersion: async () => "1.2.3",
    applyTheme: (theme) => void log.push(`applyTheme ${theme}`),
    switchLocale: async (locale) => void log.push(`switchLocale ${locale}`),
    osFamily: () => "linux",
    onWindowFocus: (listener) => void focus.push(listener),
  };
  const startup = createStartup(deps);
  const focusWindow = () => focus.forEach((listener) => listener());
  const count = (name: string) => log.filter((entry) => entry === name).length;
  return { log, store, startup, bridge, focusWindow, count, tools };
}

beforeEach(() => {
  vi.useFakeTimers({ now: 10_000_000 });
});
afterEach(() => {
  vi.useRealTimers();
});

test("outside the desktop app only the setup flag is cleared", async () => {
  const { log, store, startup, bridge } = setUp({ desktop: false });
  await startup.startApp();
  expect(store.get()).toEqual({ ...initialAppState(), initializing: false });
  expect(log).toEqual([]);
  expect(bridge.calls).toEqual([]);
});

test("a run goes through its steps in order and opens the application", async () => {
  const { log, store, startup } = setUp();
  await startup.startApp();
  await vi.advanceTimersByTimeAsync(0);
  expect(log).toEqual([
    "captureUncaughtErrors",
    "watchAiSignIn",
    "listenToolUpkeep",
    "switchLocale ko",
    "applyTheme dark",
    'decideWhatsNew {"locale":"ko","theme":"dark"} 1.2.3',
    "startTelemetry enabled=true",
    "refreshClaudeStatus",
    "refreshCodexStatus",
    "startAppUpdate 1.2.3",
    "refreshAnnouncements",
    "seedBuiltInPools ko",
    "refreshAccount",
    "decideSyncConsent",
    "syncStudyRecord",
    "syncContentBanks",
  ]);
  expect(store.get()).toMatchObject({ initializing: false, setupError: null, theme: "dark", locale: "ko" });
});

test("outside the shell the built-in pools are not seeded", async () => {
  const { log, startup } = setUp({ shell: false });
  await startup.startApp();
  expect(log.some((entry) => entry.startsWith("seedBuiltInPools"))).toBe(false);
});

test("a second call returns the same run and starts nothing", async () => {
  const { log, startup } = setUp();
  const first = startup.startApp();
  expect(startup.startApp()).toBe(first);
  await first;
  const steps = log.length;
  expect(startup.startApp()).toBe(first);
  expect(log.length).toBe(steps);
});

test("with neither AI tool the wait runs and its failure is shown, while background work still starts", async () => {
  const { log, store, startup, count } = setUp({ tools: { claude: false, codex: false, installing: false } });
  const run = startup.startApp();
  await vi.advanceTimersByTimeAsync(3_000);
  await run;
  expect(count("install claude")).toBe(1);
  expect(store.get()).toMatchObject({ initializing: false, setupError: setupFailedText });
  expect(log).toContain("refreshAnnouncements");
  expect(log).toContain("startAppUpdate 1.2.3");
});

test("Codex alone is enough: no wait and no setup error", async () => {
  const { store, startup, count } = setUp({ tools: { claude: false, codex: true, installing: false } });
  await startup.startApp();
  expect(count("install claude")).toBe(0);
  expect(store.get().setupError).toBeNull();
});

test("a setup step that throws shows the setup error and still installs the periodic work", async () => {
  const tools = { claude: true, codex: false, installing: false };
  Object.defineProperty(tools, "claude", {
    get: () => {
      throw new Error("tool client broke");
    },
  });
  const { store, startup, count } = setUp({ tools });
  vi.spyOn(console, "error").mockImplementation(() => {});
  await startup.startApp();
  expect(store.get()).toMatchObject({ initializing: false, setupError: setupFailedText });
  await vi.advanceTimersByTimeAsync(300_000);
  expect(count("syncStudyRecord")).toBe(2);
  expect(count("refreshAnnouncements")).toBe(1);
});

test("the retry runs again without the grace and installs no second timer", async () => {
  const { store, startup, count, tools } = setUp({ tools: { claude: false, codex: false, installing: false } });
  const { startApp, retryStartApp } = startup;
  const first = startApp();
  await vi.advanceTimersByTimeAsync(3_000);
  await first;
  expect(store.get().setupError).toBe(setupFailedText);

  const retry = retryStartApp();
  expect(store.get()).toMatchObject({ initializing: true, setupError: null });
  await retry; // no time passes: the retry installs at once
  expect(count("install claude")).toBe(2);
  expect(store.get().setupError).toBe(setupFailedText);

  tools.claude = true;
  await retryStartApp();
  expect(store.get()).toMatchObject({ initializing: false, setupError: null });
  expect(count("startAppUpdate 1.2.3")).toBe(1);
  expect(count("refreshAnnouncements")).toBe(3);

  await vi.advanceTimersByTimeAsync(1_800_000);
  expect(count("refreshAnnouncements")).toBe(4);
  expect(count("syncStudyRecord")).toBe(3 + 6);
});

test("window focus syncs the banks, and the record and Claude status at most once a minute", async () => {
  const { startup, focusWindow, count } = setUp();
  await startup.startApp();
  await vi.advanceTimersByTimeAsync(0);
  expect(count("syncStudyRecord")).toBe(1);
  const refreshes = count("refreshClaudeStatus");

  focusWindow();
  expect(count("syncContentBanks")).toBe(2);
  expect(count("syncStudyRecord")).toBe(1);
  expect(count("refreshClaudeStatus")).toBe(refreshes + 1);

  await vi.advanceTimersByTimeAsync(59_000);
  focusWindow();
  expect(count("refreshClaudeStatus")).toBe(refreshes + 1);

  await vi.advanceTimersByTimeAsync(2_000);
  focusWindow();
  expect(count("syncStudyRecord")).toBe(2);
  expect(count("refreshClaudeStatus")).toBe(refreshes + 2);
  expect(count("syncContentBanks")).toBe(4);
});
