// The learner's AI choices applied to the app store: each change is saved and a change of main AI is
// recorded in the study record.
import { AiMainSelected } from "@/record/catalogue";
import { studyRecord } from "@/record/studyRecord";
import { saveAppPreferences } from "@/shell/preferences/appPreferences";
import { appSlice } from "@/shell/store/appSlice";
import { appStore } from "@/shell/store/appStore";
import type { Effort } from "@/shell/store/appState";
import {
  chooseMainAi as chooseMainAiRule,
  chooseModel as chooseModelRule,
  isValidModel,
  type AiPreferences,
  type ChoiceSource,
  type Provider,
} from "./models";

const efforts: readonly Effort[] = ["low", "medium", "high", "xhigh", "max"];

// The learner's AI choice; start-up copies it from the preferences file, these events change it later.
const aiChoice = appSlice("aiChoice", ["mainAi", "model", "modelProfiles", "aiExplicit", "effort"]);
const aiChosen = aiChoice.event<AiPreferences>("aiChosen", (_, choice) => choice);
const effortChosen = aiChoice.event<Effort | null>("effortChosen", (_, effort) => ({ effort }));

function currentChoice(): AiPreferences {
  const { mainAi, model, modelProfiles, aiExplicit } = appStore.get();
  return { mainAi, model, modelProfiles, aiExplicit };
}

async function storeChoice(next: AiPreferences | null, source: ChoiceSource): Promise<void> {
  if (!next) return;
  const previous = appStore.get().mainAi;
  aiChosen(next);
  await saveAppPreferences();
  if (next.mainAi !== null && next.mainAi !== previous) {
    studyRecord()
      .append(AiMainSelected.create({ mainAi: next.mainAi, previous, source }))
      .catch(() => {});
  }
}

export function chooseMainAi(provider: Provider, source: ChoiceSource = "manual"): Promise<void> {
  return storeChoice(chooseMainAiRule(currentChoice(), { provider, source }, appStore.get().gptModels), source);
}

/** A text that is no model of either AI changes nothing: a restored backup may carry anything. */
export function chooseModel(model: string): Promise<void> {
  if (!isValidModel(model)) return Promise.resolve();
  return storeChoice(chooseModelRule(currentChoice(), model, appStore.get().gptModels), "manual");
}

/** Null means the AI's own default effort; an unknown effort changes nothing. */
export async function chooseEffort(effort: string | null): Promise<void> {
  if (effort !== null && !(efforts as readonly string[]).includes(effort)) return;
  effortChosen(effort as Effort | null);
  await saveAppPreferences();
}
