// The AI tools' readiness in the app store: whether Claude Code and Codex are present, installing and
// being signed in, their downloads and failures, and ChatGPT's models and usage. Only the readiness
// actions write it, through these named events; the changes are plain functions so that a test can
// apply them to a state of its own.
import type { CodexToolInfo } from "@/ai/codexBackend";
import type { AppState, ToolFailure } from "@/shell/store/appState";
import { appSlice } from "@/shell/store/appSlice";
import type { ToolName } from "@/shell/tollan/tollanClient";

type ReadinessPatch = Partial<
  Pick<
    AppState,
    | "claudeReady"
    | "claudeVersion"
    | "installingClaude"
    | "claudeAuthBusy"
    | "claudeSigningIn"
    | "claudeError"
    | "claudeSignInAddress"
    | "claudeDownload"
    | "gptModels"
    | "codexReady"
    | "codexInfo"
    | "installingCodex"
    | "codexAuthBusy"
    | "codexSigningIn"
    | "codexError"
    | "codexSignInAddress"
    | "codexDownload"
    | "codexUsage"
  >
>;

const isClaude = (tool: ToolName) => tool === "claude";

export const readinessChanges = {
  claudePresenceRead: (
    _: AppState,
    { present, installing }: { present: boolean; installing: boolean },
  ): ReadinessPatch => ({
    claudeReady: present,
    installingClaude: installing,
  }),
  /** A sign-in went through, so the tool is there. */
  claudeFound: (): ReadinessPatch => ({ claudeReady: true }),
  claudeVersionRead: (_: AppState, version: string | null): ReadinessPatch => ({ claudeVersion: version }),
  claudeUnreachable: (): ReadinessPatch => ({ claudeReady: false, claudeVersion: null }),
  codexRead: (_: AppState, { info, installing }: { info: CodexToolInfo; installing: boolean }): ReadinessPatch => ({
    codexReady: info.present,
    codexInfo: { ...info, hostPresent: info.hostPresent ?? false },
    installingCodex: installing,
  }),
  codexUnreachable: (): ReadinessPatch => ({ codexReady: false, codexInfo: null }),
  codexUsageRead: (_: AppState, usage: unknown): ReadinessPatch => ({ codexUsage: usage }),
  gptModelsListed: (_: AppState, models: readonly { slug: string; name: string }[]): ReadinessPatch => ({
    gptModels: models.map(({ slug, name }) => ({ slug, name })),
  }),
  /** An install began, here or in the background upkeep; its download starts afresh. */
  installStarted: (_: AppState, tool: ToolName): ReadinessPatch =>
    isClaude(tool) ? { installingClaude: true, claudeDownload: null } : { installingCodex: true, codexDownload: null },
  installEnded: (_: AppState, { tool, stillRunning }: { tool: ToolName; stillRunning: boolean }): ReadinessPatch =>
    isClaude(tool) ? { installingClaude: stillRunning } : { installingCodex: stillRunning },
  downloadProgressed: (
    _: AppState,
    { tool, received, total }: { tool: ToolName; received: number; total: number | null },
  ): ReadinessPatch =>
    isClaude(tool) ? { claudeDownload: { received, total } } : { codexDownload: { received, total } },
  /** A tool's failure to show on its card, or null when it no longer stands. */
  toolFailed: (_: AppState, { tool, failure }: { tool: ToolName; failure: ToolFailure | null }): ReadinessPatch =>
    isClaude(tool) ? { claudeError: failure } : { codexError: failure },
  signInStarted: (_: AppState, tool: ToolName): ReadinessPatch =>
    isClaude(tool)
      ? { claudeAuthBusy: true, claudeSigningIn: true, claudeError: null, claudeSignInAddress: null }
      : { codexAuthBusy: true, codexSigningIn: true, codexError: null, codexSignInAddress: null },
  /** The address the tool printed for the learner to open while it waits. */
  signInAddressShown: (_: AppState, { tool, address }: { tool: ToolName; address: string }): ReadinessPatch =>
    isClaude(tool) ? { claudeSignInAddress: address } : { codexSignInAddress: address },
  signInEnded: (_: AppState, tool: ToolName): ReadinessPatch =>
    isClaude(tool)
      ? { claudeAuthBusy: false, claudeSigningIn: false, claudeSignInAddress: null }
      : { codexAuthBusy: false, codexSigningIn: false, codexSignInAddress: null },
  signOutRunning: (_: AppState, { tool, running }: { tool: ToolName; running: boolean }): ReadinessPatch =>
    isClaude(tool) ? { claudeAuthBusy: running } : { codexAuthBusy: running },
};

const readiness = appSlice("readiness", [
  "claudeReady",
  "claudeVersion",
  "installingClaude",
  "claudeAuthBusy",
  "claudeSigningIn",
  "claudeError",
  "claudeSignInAddress",
  "claudeDownload",
  "gptModels",
  "codexReady",
  "codexInfo",
  "installingCodex",
  "codexAuthBusy",
  "codexSigningIn",
  "codexError",
  "codexSignInAddress",
  "codexDownload",
  "codexUsage",
]);

export const readinessEvents = readiness.events(readinessChanges);
export type ReadinessEvents = typeof readinessEvents;
