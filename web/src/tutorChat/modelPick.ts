import { chooseModel } from "@/ai/choices";
import { useAppState } from "@/shell/store/appStore";
import type { ModelPick } from "./ChatComposer";

/** The learner's model for a composer's picker; the picker's empty default entry means Sonnet. */
export function useModelPick(): ModelPick {
  const state = useAppState();
  return {
    value: state.model,
    gptModels: state.gptModels,
    onChange: (model) => void chooseModel(model === "" ? "sonnet" : model),
  };
}
