import { aiCallOptions, type AiCallOptions } from "@/ai/readiness";
import type { AppState } from "@/shell/store/appState";
import { voiceBlock } from "./voice";

/** The call options of the screens that speak to the learner with the persona's voice. */
export function voicedCallOptions(state: AppState): AiCallOptions {
  return { ...aiCallOptions(state), voice: voiceBlock(state.persona) };
}
