import type { Mock } from "vitest";
import type { ClaudeBackendApi, ClaudeSignIn } from "@/ai/claudeBackend";
import type { CodexBackendApi } from "@/ai/codexBackend";
import { clock } from "@/shell/clock/clock";
import { initialAppState, type AppState } from "@/shell/store/appState";
import { waitForClaude } from "@/shell/startup/waitForClaude";
import { TollanError, type InstallProgress, type Maintained, type ToolName } from "@/shell/tollan/tollanClient";
import { aiSignInChanges } from "@/ai/signInWatcher";
import { ownStateEvents } from "@/shell/store/testing/ownStateEvents";
import { createReadinessActions, unknownStatusRetryMs } from "./readinessActions";
import { readinessChanges } from "./readinessSlice";

// Each method a mock of its own signature, so a fake implementation is checked against it.
type Fake<T> = { [K in keyof T]: T[K] & Mock<Extract<T[K], (...args: never[]) => unknown>> };

function setup(initial: Partial<AppState> = {}) {
  let state: AppState = { ...initialAppState(), ...initial };
  const own = { get: () => state, set: (next: AppState) => (state = next) };
  const signals: Array<[string, Record<string, unknown>]> = [];
  const upkeep: {
    updated?: (report: Maintained) => void;
    installing?: (tools: ToolName[]) => void;
    progress?: (progress: InstallProgress) => void;
  } = {};
  const claude = {
    present: vi.fn(async () => true),
    installedVersion: vi.fn(async () => "2.1.0"),
    installing: vi.fn(async () => false),
    install: vi.fn(async () => true),
    status: vi.fn(async (): Promise<ClaudeSignIn> => ({ loggedIn: true, email: "ann@example.com" })),
    login: vi.fn(async (): Promise<ClaudeSignIn> => ({ loggedIn: true, email: "ann@example.com" })),
    logout: vi.fn(async (): Promise<ClaudeSignIn> => ({ loggedIn: false, email: null })),
    run: vi.fn(),
  } as Fake<ClaudeBackendApi>;
  const codex = {
    info: vi.fn(async () => ({ present: true, path: "/tools/codex", version: "0.9", hostPresent: null })),
    status: vi.fn(async () => ({ loggedIn: true, email: null })),
    installing: vi.fn(async () => false),
    install: vi.fn(async () => true),
    login: vi.fn(async () => ({ loggedIn: true, email: null })),
    logout: vi.fn(async () => ({ loggedIn: false, email: null })),
    usage: vi.fn(async () => ({ asOf: 1, primary: null, secondary: null, credits: null })),
    models: vi.fn(async () => [{ slug: "gpt-6", name: "GPT-6", efforts: ["low"] }]),
  } as unknown as Fake<CodexBackendApi>;
  const chooseInitialMainAi = vi.fn(async (provider: "claude" | "chatgpt") => {
    state = { ...state, mainAi: provider };
  });
  const tools = {
    cancelLogin: vi.fn(async () => {}),
    onUpdated: vi.fn(async (handler: (report: Maintained) => void) => {
      upkeep.updated = handler;
      return () => {};
    }),
    onInstalling: vi.fn(async (handler: (tools: ToolName[]) => void) => {
      upkeep.installing = handler;
      return () => {};
    }),
    onInstallProgress: vi.fn(async (handler: (progress: InstallProgress) => void) => {
      upkeep.progress = handler;
      return () => {};
    }),
  };
  const actions = createReadinessActions({
    claude: () => claude,
    codex: () => codex,
    tools,
    getState: () => state,
    events: ownStateEvents(readinessChanges, own),
    signIn: ownStateEvents(aiSignInChanges, own),
    chooseInitialMainAi,
    emitSignal: (name, props) => signals.push([name, props]),
    clock,
  });
  return { actions, claude, codex, tools, upkeep, signals, chooseInitialMainAi, state: () => state };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("status refresh", () => {
  test("reads both tools, lists ChatGPT's models, reads its usage and picks Claude as the first main AI", async () => {
    const { actions, state, signals, chooseInitialMainAi } = setup();
    await actions.refreshClaudeStatus();
    await flush();
    expect(state()).toMatchObject({
      claudeReady: true,
      claudeAuth: { loggedIn: true, email: "ann@example.com" },
      claudeAuthKnown: true,
      claudeVersion: "2.1.0",
      codexReady: true,
      codexAuth: { loggedIn: true },
      codexInfo: { hostPresent: false },
      gptModels: [{ slug: "gpt-6", name: "GPT-6" }],
      codexUsage: { asOf: 1 },
    });
    expect(chooseInitialMainAi).toHaveBeenCalledTimes(1);
    expect(chooseInitialMainAi).toHaveBeenCalledWith("claude");
    await actions.refreshClaudeStatus();
    expect(signals.filter(([name]) => name === "claude_ready")).toEqual([["claude_ready", { signedIn: true }]]);
  });

  test("Claude present but signed out and ChatGPT signed in: ChatGPT becomes the first main AI", async () => {
    const { actions, claude, chooseInitialMainAi } = setup();
    claude.status.mockResolvedValue({ loggedIn: false, email: null });
    await Promise.all([actions.refreshClaudeStatus(), actions.refreshCodexStatus()]);
    await flush();
    expect(chooseInitialMainAi.mock.calls).toEqual([["chatgpt"]]);
  });

  test("a refresh while one runs shares it", async () => {
    const { actions, claude } = setup();
    await Promise.all([actions.refreshClaudeStatus(), actions.refreshClaudeStatus()]);
    expect(claude.status).toHaveBeenCalledTimes(1);
  });

  test("a failing presence check counts Claude as unusable and signed out", async () => {
    const { actions, claude, state } = setup({ claudeAuth: { loggedIn: true, email: "x" } });
    claude.present.mockRejectedValue(new Error("bridge down"));
    await actions.refreshClaudeStatus();
    expect(state()).toMatchObject({ claudeReady: false, claudeAuth: { loggedIn: false }, claudeAuthKnown: true });
  });

  test("an unknown status is retried three times, 15 s apart, keeping the last known status", async () => {
    const { actions, claude, state } = setup({ claudeAuth: { loggedIn: true, email: "a" }, claudeAuthKnown: true });
    claude.status.mockResolvedValue({ loggedIn: false, email: null, unknown: true });
    await actions.refreshClaudeStatus();
    for (let retry = 0; retry < 5; retry++) await vi.advanceTimersByTimeAsync(unknownStatusRetryMs);
    expect(claude.status).toHaveBeenCalledTimes(4);
    expect(state()).toMatchObject({ claudeAuth: { loggedIn: true, email: "a" }, claudeAuthKnown: true });
  });

  test("a status never read after the retries shows Claude as signed out, so screens get a reason", async () => {
    const { actions, claude, state } = setup();
    claude.status.mockResolvedValue({ loggedIn: false, email: null, unknown: true });
    await actions.refreshClaudeStatus();
    await vi.advanceTimersByTimeAsync(2 * unknownStatusRetryMs);
    expect(state().claudeAuthKnown).toBe(false);
    await vi.advanceTimersByTimeAsync(unknownStatusRetryMs);
    expect(state()).toMatchObject({ claudeAuth: { loggedIn: false, unknown: true }, claudeAuthKnown: true });
  });

  test("an expired ChatGPT sign-in stays signed out while the tool says signed in, until a sign-in", async () => {
    const { actions, codex, state } = setup({ codexSignInExpired: true });
    await actions.refreshCodexStatus();
    expect(state().codexAuth.loggedIn).toBe(false);
    expect(codex.models).not.toHaveBeenCalled();
    await actions.signInChatGpt();
    expect(state()).toMatchObject({ codexAuth: { loggedIn: true }, codexSignInExpired: false, codexAuthBusy: false });
    await actions.refreshCodexStatus();
    expect(state().codexAuth.loggedIn).toBe(true);
  });
});

describe("installs", () => {
  test("the start-up form answers busy for a running native install and keeps the installing flag", async () => {
    const { actions, claude, state, signals } = setup();
    claude.install.mockRejectedValue(new TollanError("busy"));
    expect(await actions.claudeInstall.install()).toBe("busy");
    expect(state().installingClaude).toBe(true);
    expect(signals).toEqual([]);
  });

  test.each([
    ["a failure", () => Promise.reject(new TollanError("install_failed", "network unreachable")), "network", ""],
    ["an install that answers false", () => Promise.resolve(false), "other", ""],
  ])("the button shows %s as an install error with no detail", async (_, install, reason, detail) => {
    const { actions, claude, state, signals } = setup();
    claude.install.mockImplementation(install);
    await actions.installClaude();
    expect(state()).toMatchObject({ claudeError: { kind: "install", detail }, installingClaude: false });
    expect(signals).toContainEqual(["claude_setup", { step: "install", ok: false, reason }]);
  });

  test("a second install from the page while one runs answers busy without calling the tool", async () => {
    const { actions, claude } = setup();
    let finish!: (ok: boolean) => void;
    claude.install.mockImplementation(() => new Promise((resolve) => (finish = resolve)));
    const first = actions.claudeInstall.install();
    expect(await actions.claudeInstall.install()).toBe("busy");
    finish(true);
    expect(await first).toBe("ok");
    expect(claude.install).toHaveBeenCalledTimes(1);
  });

  test("a Codex install failure shows its message; busy shows nothing and keeps the flag", async () => {
    const { actions, codex, state } = setup({ codexReady: false });
    codex.install.mockRejectedValueOnce(new TollanError("checksum_mismatch", "digest differs"));
    expect(await actions.installCodex()).toBe(false);
    expect(state().codexError).toEqual({ kind: "install", detail: "checksum_mismatch: digest differs" });
    codex.install.mockRejectedValueOnce(new TollanError("busy"));
    codex.installing.mockResolvedValue(true);
    expect(await actions.installCodex()).toBe(false);
    expect(state()).toMatchObject({ codexError: null, installingCodex: true });
    expect(await actions.installCodex()).toBe(false);
    expect(codex.install).toHaveBeenCalledTimes(2);
  });
});

describe("start-up wait", () => {
  test("an upkeep report of a failed Claude install ends the wait at once", async () => {
    const { actions, claude, upkeep, state } = setup();
    claude.present.mockResolvedValue(false);
    claude.installing.mockResolvedValue(true);
    await actions.listenToolUpkeep();
    const waited = waitForClaude(actions.claudeInstall, false, clock);
    await flush();
    upkeep.updated?.({ installed: [], updated: [], failed: [{ code: "install_failed", tool: "claude", detail: "" }] });
    await vi.advanceTimersByTimeAsync(500);
    expect(await waited).toBe(false);
    expect(claude.install).not.toHaveBeenCalled();
    expect(state().claudeError).toEqual({ kind: "install", detail: "install_failed" });
  });

  test("a retry installs at once, without the grace", async () => {
    const { actions, claude } = setup();
    claude.present.mockResolvedValueOnce(false).mockResolvedValue(true);
    expect(await waitForClaude(actions.claudeInstall, true, clock)).toBe(true);
    expect(claude.install).toHaveBeenCalledTimes(1);
  });
});

describe("upkeep events", () => {
  test("installing sets the flag; updated records installs, refreshes, and shows failures only for tools not ready", async () => {
    const { actions, upkeep, state, signals, claude, codex } = setup({
      codexReady: true,
      claudeError: { kind: "install", detail: "x" },
    });
    await actions.listenToolUpkeep();
    await actions.listenToolUpkeep();
    upkeep.installing?.(["claude"]);
    expect(state()).toMatchObject({ installingClaude: true, claudeError: null });
    upkeep.updated?.({
      installed: ["claude"],
      updated: [],
      failed: [{ code: "install_failed", tool: "codex", detail: "refused" }],
    });
    await flush();
    expect(state()).toMatchObject({ codexError: null, claudeReady: true, installingClaude: false });
    expect(signals).toContainEqual(["claude_setup", { step: "install", ok: true, reason: null }]);
    expect(signals.some(([name]) => name === "codex_setup")).toBe(false);
    expect(claude.status).toHaveBeenCalled();
    expect(codex.info).toHaveBeenCalled();
  });

  test("a download's progress is kept per tool and starts afresh with the next install", async () => {
    const { actions, upkeep, state, codex } = setup({ codexReady: false });
    await actions.listenToolUpkeep();
    upkeep.progress?.({ tool: "codex", received: 40_000_000, total: 150_000_000 });
    upkeep.progress?.({ tool: "claude", received: 5, total: null });
    expect(state()).toMatchObject({
      codexDownload: { received: 40_000_000, total: 150_000_000 },
      claudeDownload: { received: 5, total: null },
    });

    upkeep.installing?.(["claude"]);
    expect(state().claudeDownload).toBeNull();
    let during: AppState | null = null;
    codex.install.mockImplementation(async () => {
      during = state();
      return true;
    });
    await actions.installCodex();
    expect(during).toMatchObject({ installingCodex: true, codexDownload: null });
  });

  test("a failed subscription is tried again on the next call", async () => {
    const { actions, tools } = setup();
    tools.onUpdated.mockRejectedValueOnce(new Error("no bridge"));
    await expect(actions.listenToolUpkeep()).rejects.toThrow("no bridge");
    await actions.listenToolUpkeep();
    expect(tools.onUpdated).toHaveBeenCalledTimes(2);
  });
});

describe("sign-in and sign-out", () => {
  test.each(["claude", "codex"] as const)(
    "the %s sign-in shows the address the tool printed while it waits, and drops it when it ends",
    async (tool) => {
      const { actions, claude, codex, state } = setup();
      let finish!: () => void;
      const backend = tool === "claude" ? claude : codex;
      backend.login.mockImplementationOnce(async (onAddress?: (address: string) => void) => {
        onAddress?.("https://sign-in.example/authorize?code=1");
        await new Promise<void>((resolve) => (finish = resolve));
        return { loggedIn: true, email: null };
      });
      const signingIn = tool === "claude" ? actions.signInClaude() : actions.signInChatGpt();
      await flush();
      const key = tool === "claude" ? "claudeSignInAddress" : "codexSignInAddress";
      expect(state()[key]).toBe("https://sign-in.example/authorize?code=1");
      finish();
      await signingIn;
      expect(state()[key]).toBeNull();
    },
  );

  test("a Claude sign-in that fails shows its message; one that succeeds marks Claude ready and signed in", async () => {
    const { actions, claude, state, signals } = setup({ claudeReady: false });
    claude.login.mockRejectedValueOnce(new TollanError("stopped", "sign-in cancelled"));
    await actions.signInClaude();
    expect(state()).toMatchObject({
      claudeError: { kind: "login", detail: "stopped: sign-in cancelled" },
      claudeAuthBusy: false,
      claudeSigningIn: false,
    });
    expect(signals).toContainEqual(["claude_setup", { step: "signin", ok: false, reason: "cancelled" }]);
    await actions.signInClaude();
    expect(state()).toMatchObject({
      claudeReady: true,
      claudeAuth: { loggedIn: true },
      claudeError: null,
      mainAi: "claude",
    });
  });

  test("cancel and sign-out never throw", async () => {
    const { actions, tools, codex, state } = setup({
      codexAuth: { loggedIn: true, email: null },
      codexSignInExpired: true,
    });
    tools.cancelLogin.mockRejectedValue(new Error("nothing waiting"));
    await actions.cancelClaudeSignIn();
    await actions.signOutChatGpt();
    expect(state()).toMatchObject({ codexAuth: { loggedIn: false }, codexSignInExpired: false, codexAuthBusy: false });
    codex.logout.mockRejectedValue(new Error("gone"));
    await expect(actions.signOutChatGpt()).resolves.toBeUndefined();
    expect(tools.cancelLogin).toHaveBeenCalledWith("claude");
  });
});
