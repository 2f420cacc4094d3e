import { appSlice } from "@/shell/store/appSlice";
import { classifyFailure } from "./failures";
import { providerOf } from "./models";
import { getAiRunner, type AiRunner } from "./runner";

const chatGptSignIn = appSlice("chatGptSignIn", ["codexSignInExpired", "codexAuth"]);
const signInExpired = chatGptSignIn.event("signInExpired", (state) => ({
  codexSignInExpired: true,
  codexAuth: { ...state.codexAuth, loggedIn: false },
}));

/** A ChatGPT call that fails for want of a sign-in marks ChatGPT as signed out until it is signed in again. */
export function watchChatGptSignIn(runner: AiRunner = getAiRunner()): () => void {
  return runner.onCall(({ model, error }) => {
    if (error === null || providerOf(model) !== "chatgpt") return;
    if (classifyFailure("chatgpt", error) !== "signin") return;
    signInExpired();
  });
}
