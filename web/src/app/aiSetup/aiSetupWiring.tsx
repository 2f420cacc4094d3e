// The AI tools' readiness as the settings, the screens and the start-up use it: one set of actions over
// the page's backends, the tools' plug-in client and the app store. Its settings cards are in
// aiSettingsCards.tsx, which only the settings screen loads.
import { getClaudeBackend, getCodexBackend } from "@/ai/backends";
import { chooseMainAi } from "@/ai/choices";
import { createReadinessActions } from "@/aiSetup/readinessActions";
import { clock } from "@/shell/clock/clock";
import { appStore } from "@/shell/store/appStore";
import { readinessEvents } from "@/aiSetup/readinessSlice";
import { tollanClient } from "@/shell/tollan/tollanClient";
import { aiSignInEvents, watchAiSignIn } from "@/ai/signInWatcher";
import type { StartupServices } from "@/shell/startup/startupServices";
import { recordSignal } from "@/telemetry/telemetry";
import { decideAppWhatsNew, startAppUpdate } from "@/appUpdate/appUpdate";

export const readinessActions = createReadinessActions({
  claude: getClaudeBackend,
  codex: getCodexBackend,
  tools: tollanClient,
  getState: () => appStore.get(),
  events: readinessEvents,
  signIn: aiSignInEvents,
  chooseInitialMainAi: (provider) => chooseMainAi(provider, "initial"),
  emitSignal: recordSignal,
  clock,
});

/**
 * The start-up's AI tools bundle, part of `appServices`: a start-up that finds neither tool waits for an
 * install and otherwise ends on the setup screen; what's new and the application update join it here.
 */
export const aiToolsServices: StartupServices["aiTools"] = {
  watchAiSignIn: () => void watchAiSignIn(),
  listenToolUpkeep: () => readinessActions.listenToolUpkeep(),
  decideWhatsNew: (record, version) => decideAppWhatsNew(record, version),
  refreshClaudeStatus: () => readinessActions.refreshClaudeStatus(),
  refreshCodexStatus: () => readinessActions.refreshCodexStatus(),
  claudeInstall: readinessActions.claudeInstall,
  startAppUpdate: (version) => startAppUpdate(version),
  refreshCodexUsage: () => readinessActions.refreshCodexUsage(),
};
