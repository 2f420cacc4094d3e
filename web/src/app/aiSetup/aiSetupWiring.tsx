// The AI tools' readiness as the settings, the screens and the start-up use it: one set of actions over
// the page's backends, the tools' plug-in client and the app store.
import { useEffect } from "react";
import { getClaudeBackend, getCodexBackend } from "@/ai/backends";
import { chooseEffort, chooseMainAi, chooseModel } from "@/ai/choices";
import { ClaudeCard, CodexCard } from "@/aiSetup/AiAccountCards";
import { AiModelsCard } from "@/aiSetup/AiModelsCard";
import { createReadinessActions } from "@/aiSetup/readinessActions";
import { clock } from "@/shell/clock/clock";
import { appStore, patchAppState, useAppState } from "@/shell/store/appStore";
import { tollanClient } from "@/shell/tollan/tollanClient";
import { appServices } from "@/app/appServices";

export const readinessActions = createReadinessActions({
  claude: getClaudeBackend,
  codex: getCodexBackend,
  tools: tollanClient,
  getState: () => appStore.get(),
  patchState: patchAppState,
  chooseInitialMainAi: (provider) => chooseMainAi(provider, "initial"),
  emitSignal: (name, props) => appServices.telemetry?.recordSignal(name, props),
  clock,
});

/**
 * Until the start-up drives the tools (the settings screen then refreshes them on opening), the cards read
 * the tools' state themselves when they appear.
 */
function useToolsReadOnShow(): void {
  useEffect(() => {
    if (!appServices.aiTools) void readinessActions.refreshClaudeStatus();
  }, []);
}

export function ClaudeSettingsCard() {
  useToolsReadOnShow();
  return <ClaudeCard state={useAppState()} actions={readinessActions} />;
}

export function CodexSettingsCard() {
  useToolsReadOnShow();
  return <CodexCard state={useAppState()} actions={readinessActions} />;
}

export function AiModelsSettingsCard() {
  const state = useAppState();
  return (
    <AiModelsCard
      mainAi={state.mainAi}
      model={state.model}
      effort={state.effort}
      gptModels={state.gptModels}
      onMainAi={(provider) => void chooseMainAi(provider, "manual")}
      onModel={(model) => void chooseModel(model)}
      onEffort={(effort) => void chooseEffort(effort)}
    />
  );
}
