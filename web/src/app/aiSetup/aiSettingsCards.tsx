// The settings cards of the AI tools and the AI model, over the readiness actions of the wiring. Kept
// apart from the wiring, which start-up reads, so the cards load with the settings screen.
import { useEffect } from "react";
import { chooseEffort, chooseMainAi, chooseModel } from "@/ai/choices";
import { ClaudeCard, CodexCard } from "@/aiSetup/AiAccountCards";
import { AiModelsCard } from "@/aiSetup/AiModelsCard";
import { useAppState } from "@/shell/store/appStore";
import { readinessActions } from "./aiSetupWiring";

/** The account cards read the tools' state again each time they appear, as a sign-in may have changed outside. */
function useToolsReadOnShow(): void {
  useEffect(() => {
    void readinessActions.refreshClaudeStatus();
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
