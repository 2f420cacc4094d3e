// The page's side of the AI tools: whether Claude Code and Codex are present and signed in, the install,
// sign-in and sign-out actions of the account cards, the background upkeep's events and the first choice
// of main AI. No action throws into a screen: every failure ends in the store.
import type { ClaudeBackendApi } from "@/ai/claudeBackend";
import type { CodexBackendApi } from "@/ai/codexBackend";
import { initialMainAi, type Provider } from "@/ai/models";
import { aiReadiness } from "@/ai/readiness";
import type { Clock } from "@/shell/clock/clock";
import type { AppState, ToolFailure } from "@/shell/store/appState";
import type { ClaudeInstall } from "@/shell/startup/waitForClaude";
import {
  tollanErrorCode,
  type InstallProgress,
  type Maintained,
  type TollanClient,
  type ToolName,
} from "@/shell/tollan/tollanClient";
import { failureReason } from "@/telemetry/failureReason";

export const unknownStatusRetryMs = 15_000;
export const unknownStatusRetries = 3;

export type InstallAnswer = "ok" | "failed" | "busy";

export interface ReadinessDeps {
  claude(): ClaudeBackendApi;
  codex(): CodexBackendApi;
  tools: Pick<TollanClient, "cancelLogin" | "onUpdated" | "onInstalling" | "onInstallProgress">;
  getState(): AppState;
  patchState(patch: Partial<AppState>): void;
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
  const { getState, patchState, clock } = deps;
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
    patchState({ claudeReady: present, installingClaude: claudeInstallRunning || installing });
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
        patchState({ claudeVersion: version });
        if (unknownRetries < unknownStatusRetries) {
          unknownRetries += 1;
          clock.after(unknownStatusRetryMs, () => void refreshClaudeStatus().catch(ignore));
        } else if (!getState().claudeAuthKnown) {
          // Never read at all: the learner sees the tool as signed out with the sign-in button, and screens
          // get a reason instead of calling a tool that may not be signed in.
          patchState({ claudeAuth: { ...signedOut, unknown: true }, claudeAuthKnown: true });
        }
        return;
      }
      unknownRetries = 0;
      // A sign-in the service refused stays refused until the learner signs in again, whatever the
      // tool's own status says.
      const expired = getState().claudeSignInExpired;
      patchState({
        claudeAuth: { ...status, loggedIn: status.loggedIn && !expired },
        claudeAuthKnown: true,
        claudeVersion: version,
      });
      await decideInitialMainAi();
      if (present) emitOnce(`claude-ready:${status.loggedIn}`, "claude_ready", { signedIn: status.loggedIn });
    } catch {
      patchState({ claudeReady: false, claudeAuth: signedOut, claudeAuthKnown: true, claudeVersion: null });
      await decideInitialMainAi();
    }
  });

  const refreshCodexUsage = async () => {
    if (getState().codexReady !== true) return;
    try {
      patchState({ codexUsage: await deps.codex().usage() });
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
      patchState({
        codexReady: info.present,
        codexInfo: { ...info, hostPresent: info.hostPresent ?? false },
        codexAuth: { ...status, loggedIn: status.loggedIn && !expired },
        installingCodex: codexInstallRunning || installing,
      });
      if (info.present && status.loggedIn && !expired) {
        const models = await codex.models().catch(() => null);
        if (models) patchState({ gptModels: models.map(({ slug, name }) => ({ slug, name })) });
      }
    } catch {
      patchState({ codexReady: false, codexInfo: null });
    }
    await decideInitialMainAi();
    await refreshCodexUsage();
  });

  async function claudeInstallAnswer(): Promise<InstallAnswer> {
    if (claudeInstallRunning) return "busy";
    claudeInstallRunning = true;
    patchState({ installingClaude: true, claudeDownload: null });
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
      patchState({ installingClaude: answer === "busy" });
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
    patchState({ claudeError: null });
    if ((await claudeInstallAnswer()) === "failed") patchState({ claudeError: { kind: "install", detail: "" } });
    await refreshClaudeStatus();
  }

  async function signInClaude(): Promise<void> {
    patchState({ claudeAuthBusy: true, claudeSigningIn: true, claudeError: null, claudeSignInAddress: null });
    try {
      const status = await deps.claude().login((address) => patchState({ claudeSignInAddress: address }));
      const unknown = "unknown" in status && status.unknown === true;
      patchState({
        claudeAuth: status,
        claudeAuthKnown: !unknown,
        claudeReady: true,
        claudeSignInExpired: status.loggedIn ? false : getState().claudeSignInExpired,
      });
      await decideInitialMainAi();
      setupSignal("claude", "signin", status.loggedIn, status.loggedIn ? null : unknown ? "unknown" : "not_signed_in");
    } catch (failure) {
      setupSignal("claude", "signin", false, failureReason(messageOf(failure)));
      patchState({ claudeError: { kind: "login", detail: messageOf(failure) } });
    } finally {
      patchState({ claudeAuthBusy: false, claudeSigningIn: false, claudeSignInAddress: null });
    }
  }

  async function signOutClaude(): Promise<void> {
    patchState({ claudeAuthBusy: true });
    try {
      const status = await deps.claude().logout();
      patchState({
        claudeAuth: status,
        claudeAuthKnown: !("unknown" in status && status.unknown),
        claudeSignInExpired: false,
      });
    } catch {
      // The card keeps the last known state.
    } finally {
      patchState({ claudeAuthBusy: false });
    }
  }

  async function installCodex(): Promise<boolean> {
    if (getState().installingCodex) return false;
    codexInstallRunning = true;
    patchState({ installingCodex: true, codexDownload: null, codexError: null });
    let ok = false;
    let busy = false;
    try {
      ok = await deps.codex().install();
      setupSignal("codex", "install", ok, ok ? null : "other");
      if (!ok) patchState({ codexError: { kind: "install", detail: "" } });
    } catch (failure) {
      busy = tollanErrorCode(failure) === "busy";
      if (!busy) {
        setupSignal("codex", "install", false, failureReason(messageOf(failure)));
        patchState({ codexError: { kind: "install", detail: messageOf(failure) } });
      }
    } finally {
      codexInstallRunning = false;
      patchState({ installingCodex: busy });
    }
    await refreshCodexStatus();
    await refreshCodexStatus();
    return ok;
  }

  async function signInChatGpt(): Promise<void> {
    patchState({ codexAuthBusy: true, codexSigningIn: true, codexError: null, codexSignInAddress: null });
    try {
      const codex = deps.codex();
      const status = await codex.login((address) => patchState({ codexSignInAddress: address }));
      patchState({
        codexAuth: status,
        codexSignInExpired: status.loggedIn ? false : getState().codexSignInExpired,
      });
      if (status.loggedIn) {
        const models = await codex.models().catch(() => null);
        if (models) patchState({ gptModels: models.map(({ slug, name }) => ({ slug, name })) });
      }
      await decideInitialMainAi();
      setupSignal("codex", "signin", status.loggedIn, status.loggedIn ? null : "not_signed_in");
    } catch (failure) {
      setupSignal("codex", "signin", false, failureReason(messageOf(failure)));
      patchState({ codexError: { kind: "login", detail: messageOf(failure) } });
    } finally {
      patchState({ codexAuthBusy: false, codexSigningIn: false, codexSignInAddress: null });
    }
  }

  async function signOutChatGpt(): Promise<void> {
    patchState({ codexAuthBusy: true });
    try {
      const status = await deps.codex().logout();
      patchState({ codexAuth: status, codexSignInExpired: false });
    } catch {
      // The card keeps the last known state.
    } finally {
      patchState({ codexAuthBusy: false });
    }
  }

  const installingFlag = { claude: "installingClaude", codex: "installingCodex" } as const;
  const errorField = { claude: "claudeError", codex: "codexError" } as const;
  const readyField = { claude: "claudeReady", codex: "codexReady" } as const;
  const downloadField = { claude: "claudeDownload", codex: "codexDownload" } as const;

  function onInstalling(tools: ToolName[]): void {
    for (const tool of tools) {
      patchState({ [installingFlag[tool]]: true, [downloadField[tool]]: null, [errorField[tool]]: null });
    }
  }

  function onInstallProgress({ tool, received, total }: InstallProgress): void {
    patchState({ [downloadField[tool]]: { received, total } });
  }

  async function onUpdated(report: Maintained): Promise<void> {
    const installed = report.installed ?? [];
    for (const tool of installed) {
      setupSignal(tool, "install", true, null);
      patchState({ [errorField[tool]]: null });
    }
    for (const failure of report.failed ?? []) {
      const tool = failure.tool;
      if (tool === undefined || getState()[readyField[tool]] === true) continue;
      const reason = failure.detail !== "" ? failure.detail : failure.code;
      setupSignal(tool, "install", false, failureReason(reason));
      if (tool === "claude") upkeepClaudeFailed = true;
      const error: ToolFailure = { kind: "install", detail: reason };
      patchState({ [errorField[tool]]: error });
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
