import { patchAppState, appStore } from "@/shell/store/appStore";
import { classifyFailure } from "./failures";
import { providerOf } from "./models";
import { getAiRunner, type AiRunner } from "./runner";

/** A ChatGPT call that fails for want of a sign-in marks ChatGPT as signed out until it is signed in again. */
export function watchChatGptSignIn(runner: AiRunner = getAiRunner()): () => void {
  return runner.onCall(({ model, error }) => {
    if (error === null || providerOf(model) !== "chatgpt") return;
    if (classifyFailure("chatgpt", error) !== "signin") return;
    patchAppState({ codexSignInExpired: true, codexAuth: { ...appStore.get().codexAuth, loggedIn: false } });
  });
}
