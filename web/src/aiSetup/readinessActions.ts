// The page's side of the AI tools: whether Claude Code and Codex are present and signed in, the install,
// sign-in and sign-out actions of the account cards, the background upkeep's events and the first choice
// of main AI. No action throws into a screen: every failure ends in the store.
import type { ClaudeBackendApi } from "@/ai/claudeBackend";
import type { CodexBackendApi } from "@/ai/codexBackend";
import { initialMainAi, type Provider } from "@/ai/models";
import { aiReadiness } from "@/ai/readiness";
import type { Clock } from "@/shell/clock/clock";
import type { AiSignInEvents } from "@/ai/signInWatcher";
import type { AppState } from "@/shell/store/appState";
import type { ClaudeInstall } from "@/shell/startup/waitForClaude";
import {
  tollanErrorCode,
  type InstallProgress,
  type Maintained,
  type TollanClient,
  type ToolName,
} from "@/shell/tollan/tollanClient";
import { failureReason } from "@/telemetry/failureReason";
import type { ReadinessEvents } from "./readinessSlice";

export const unknownStatusRetryMs = 15_000;
export const unknownStatusRetries = 3;

export type InstallAnswer = "ok" | "failed" | "busy";

export interface ReadinessDeps {
  claude(): ClaudeBackendApi;
  codex(): CodexBackendApi;
  tools: Pick<TollanClient, "cancelLogin" | "onUpdated" | "onInstalling" | "onInstallProgress">;
  getState(): AppState;
  events: ReadinessEvents;
  signIn: AiSignInEvents;
  /** Applies the first choice of main AI (source `initial`), saving it and recording the change. */
  chooseInitialMainAi(provider: Provider): Promise<void>;
  emitSignal(name: string, props: Record<string, unknown>): void;
  clock: Clock;
}

export interface ReadinessActions {
  refreshClaudeStatus(): Promise<void>;
  refreshCodexStatus(): Promise<void>;
  refreshCodexUsage(): Promise<void>;
  /** What the start-up wait for Claude Code uses. */
  claudeInstall: ClaudeInstall;
  installClaude(): Promise<void>;
  signInClaude(): Promise<void>;
  cancelClaudeSignIn(): Promise<void>;
  signOutClaude(): Promise<void>;
  installCodex(): Promise<boolean>;
  signInChatGpt(): Promise<void>;
  cancelChatGptSignIn(): Promise<void>;
  signOutChatGpt(): Promise<void>;
  /** Subscribes once; a failed subscription is tried again on the next call. */
  listenToolUpkeep(): Promise<void>;
}

const signedOut = { loggedIn: false, email: null };
const messageOf = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));
const ignore = () => {};

/** Several callers share one running task; the next call after it settles starts a new one. */
function singleFlight(task: () => Promise<void>): () => Promise<void> {
  let running: Promise<void> | null = null;
  return () => {
    running ??= task().finally(() => {
      running = null;
    });
    return running;
  };
}

export function createReadinessActions(deps: ReadinessDeps): ReadinessActions {
  const { getState, events, signIn, clock } = deps;
  let claudeInstallRunning = false;
  let codexInstallRunning = false;
  let upkeepClaudeFailed = false;
  let unknownRetries = 0;
  let listening = false;
  const signalsSent = new Set<string>();

  const emitOnce = (key: string, name: string, props: Record<string, unknown>) => {
    if (signalsSent.has(key)) return;
    signalsSent.add(key);
    deps.emitSignal(name, props);
  };
  const setupSignal = (tool: ToolName, step: "install" | "signin", ok: boolean, reason: string | null) =>
    deps.emitSignal(tool === "claude" ? "claude_setup" : "codex_setup", { step, ok, reason });

  async function decideInitialMainAi(): Promise<void> {
    if (getState().mainAi !== null) return;
    const provider = initialMainAi(aiReadiness(getState()));
    if (provider) await deps.chooseInitialMainAi(provider).catch(ignore);
  }

  async function claudePresence(): Promise<{ present: boolean; installing: boolean }> {
    const claude = deps.claude();
    const [present, installing] = await Promise.all([claude.present(), claude.installing().catch(() => false)]);
    events.claudePresenceRead({ present, installing: claudeInstallRunning || installing });
    return { present, installing: claudeInstallRunning || installing };
  }

  const refreshClaudeStatus = singleFlight(async () => {
    void refreshCodexStatus().catch(ignore);
    try {
      const { present } = await claudePresence();
      const claude = deps.claude();
      const [status, version] = present
        ? await Promise.all([claude.status(), claude.installedVersion()])
        : [signedOut, null];
      if ("unknown" in status && status.unknown) {
        events.claudeVersionRead(version);
        if (unknownRetries < unknownStatusRetries) {
          unknownRetries += 1;
          clock.after(unknownStatusRetryMs, () => void refreshClaudeStatus().catch(ignore));
        } else if (!getState().claudeAuthKnown) {
          // Never read at all: the learner sees the tool as signed out with the sign-in button, and screens
          // get a reason instead of calling a tool that may not be signed in.
          signIn.claudeStatusNeverRead();
        }
        return;
      }
      unknownRetries = 0;
      signIn.claudeStatusRead(status);
      events.claudeVersionRead(version);
      await decideInitialMainAi();
      if (present) emitOnce(`claude-ready:${status.loggedIn}`, "claude_ready", { signedIn: status.loggedIn });
    } catch {
      events.claudeUnreachable();
      signIn.claudeStatusRead(signedOut);
      await decideInitialMainAi();
    }
  });

  const refreshCodexUsage = async () => {
    if (getState().codexReady !== true) return;
    try {
      events.codexUsageRead(await deps.codex().usage());
    } catch {
      // The previous usage stays.
    }
  };

  const refreshCodexStatus = singleFlight(async () => {
    const codex = deps.codex();
    try {
      const [info, status, installing] = await Promise.all([
        codex.info(),
        codex.status(),
        codex.installing().catch(() => false),
      ]);
      const expired = getState().codexSignInExpired;
      events.codexRead({ info, installing: codexInstallRunning || installing });
      signIn.chatGptStatusRead(status);
      if (info.present && status.loggedIn && !expired) {
        const models = await codex.models().catch(() => null);
        if (models) events.gptModelsListed(models);
      }
    } catch {
      events.codexUnreachable();
    }
    await decideInitialMainAi();
    await refreshCodexUsage();
  });

  async function claudeInstallAnswer(): Promise<InstallAnswer> {
    if (claudeInstallRunning) return "busy";
    claudeInstallRunning = true;
    events.installStarted("claude");
    let answer: InstallAnswer = "failed";
    try {
      const ok = await deps.claude().install();
      setupSignal("claude", "install", ok, ok ? null : "other");
      answer = ok ? "ok" : "failed";
    } catch (failure) {
      if (tollanErrorCode(failure) === "busy") answer = "busy";
      else setupSignal("claude", "install", false, failureReason(messageOf(failure)));
    } finally {
      claudeInstallRunning = false;
      events.installEnded({ tool: "claude", stillRunning: answer === "busy" });
    }
    return answer;
  }

  const claudeInstall: ClaudeInstall = {
    readState: () => claudePresence().catch(() => ({ present: false, installing: false })),
    install: claudeInstallAnswer,
    upkeepInstallFailed: () => upkeepClaudeFailed,
    forgetUpkeepFailure: () => {
      upkeepClaudeFailed = false;
    },
  };

  async function installClaude(): Promise<void> {
    events.toolFailed({ tool: "claude", failure: null });
    if ((await claudeInstallAnswer()) === "failed")
      events.toolFailed({ tool: "claude", failure: { kind: "install", detail: "" } });
    await refreshClaudeStatus();
  }

  async function signInClaude(): Promise<void> {
    events.signInStarted("claude");
    try {
      const status = await deps.claude().login((address) => events.signInAddressShown({ tool: "claude", address }));
      const unknown = "unknown" in status && status.unknown === true;
      signIn.claudeSignedIn(status);
      events.claudeFound();
      await decideInitialMainAi();
      setupSignal("claude", "signin", status.loggedIn, status.loggedIn ? null : unknown ? "unknown" : "not_signed_in");
    } catch (failure) {
      setupSignal("claude", "signin", false, failureReason(messageOf(failure)));
      events.toolFailed({ tool: "claude", failure: { kind: "login", detail: messageOf(failure) } });
    } finally {
      events.signInEnded("claude");
    }
  }

  async function signOutClaude(): Promise<void> {
    events.signOutRunning({ tool: "claude", running: true });
    try {
      signIn.claudeSignedOut(await deps.claude().logout());
    } catch {
      // The card keeps the last known state.
    } finally {
      events.signOutRunning({ tool: "claude", running: false });
    }
  }

  async function installCodex(): Promise<boolean> {
    if (getState().installingCodex) return false;
    codexInstallRunning = true;
    events.installStarted("codex");
    events.toolFailed({ tool: "codex", failure: null });
    let ok = false;
    let busy = false;
    try {
      ok = await deps.codex().install();
      setupSignal("codex", "install", ok, ok ? null : "other");
      if (!ok) events.toolFailed({ tool: "codex", failure: { kind: "install", detail: "" } });
    } catch (failure) {
      busy = tollanErrorCode(failure) === "busy";
      if (!busy) {
        setupSignal("codex", "install", false, failureReason(messageOf(failure)));
        events.toolFailed({ tool: "codex", failure: { kind: "install", detail: messageOf(failure) } });
      }
    } finally {
      codexInstallRunning = false;
      events.installEnded({ tool: "codex", stillRunning: busy });
    }
    await refreshCodexStatus();
    await refreshCodexStatus();
    return ok;
  }

  async function signInChatGpt(): Promise<void> {
    events.signInStarted("codex");
    try {
      const codex = deps.codex();
      const status = await codex.login((address) => events.signInAddressShown({ tool: "codex", address }));
      signIn.chatGptSignedIn(status);
      if (status.loggedIn) {
        const models = await codex.models().catch(() => null);
        if (models) events.gptModelsListed(models);
      }
      await decideInitialMainAi();
      setupSignal("codex", "signin", status.loggedIn, status.loggedIn ? null : "not_signed_in");
    } catch (failure) {
      setupSignal("codex", "signin", false, failureReason(messageOf(failure)));
      events.toolFailed({ tool: "codex", failure: { kind: "login", detail: messageOf(failure) } });
    } finally {
      events.signInEnded("codex");
    }
  }

  async function signOutChatGpt(): Promise<void> {
    events.signOutRunning({ tool: "codex", running: true });
    try {
      signIn.chatGptSignedOut(await deps.codex().logout());
    } catch {
      // The card keeps the last known state.
    } finally {
      events.signOutRunning({ tool: "codex", running: false });
    }
  }

  const readyField = { claude: "claudeReady", codex: "codexReady" } as const;

  function onInstalling(tools: ToolName[]): void {
    for (const tool of tools) {
      events.installStarted(tool);
      events.toolFailed({ tool, failure: null });
    }
  }

  function onInstallProgress({ tool, received, total }: InstallProgress): void {
    events.downloadProgressed({ tool, received, total });
  }

  async function onUpdated(report: Maintained): Promise<void> {
    const installed = report.installed ?? [];
    for (const tool of installed) {
      setupSignal(tool, "install", true, null);
      events.toolFailed({ tool, failure: null });
    }
    for (const failure of report.failed ?? []) {
      const tool = failure.tool;
      if (tool === undefined || getState()[readyField[tool]] === true) continue;
      const reason = failure.detail !== "" ? failure.detail : failure.code;
      setupSignal(tool, "install", false, failureReason(reason));
      if (tool === "claude") upkeepClaudeFailed = true;
      events.toolFailed({ tool, failure: { kind: "install", detail: reason } });
    }
    const state = getState();
    const refresh = new Set<ToolName>([...installed, ...(report.updated ?? [])]);
    if (state.installingClaude) refresh.add("claude");
    if (state.installingCodex) refresh.add("codex");
    await Promise.all([
      refresh.has("claude") ? refreshClaudeStatus() : undefined,
      refresh.has("codex") ? refreshCodexStatus() : undefined,
    ]);
  }

  async function listenToolUpkeep(): Promise<void> {
    if (listening) return;
    listening = true;
    try {
      await Promise.all([
        deps.tools.onInstalling(onInstalling),
        deps.tools.onInstallProgress(onInstallProgress),
        deps.tools.onUpdated((report) => void onUpdated(report).catch(ignore)),
      ]);
    } catch (failure) {
      listening = false;
      throw failure;
    }
  }

  const cancel = (tool: ToolName) => () => deps.tools.cancelLogin(tool).catch(ignore);

  return {
    refreshClaudeStatus,
    refreshCodexStatus,
    refreshCodexUsage,
    claudeInstall,
    installClaude,
    signInClaude,
    cancelClaudeSignIn: cancel("claude"),
    signOutClaude,
    installCodex,
    signInChatGpt,
    cancelChatGptSignIn: cancel("codex"),
    signOutChatGpt,
    listenToolUpkeep,
  };
}
