import { appSlice } from "@/shell/store/appSlice";
import { classifyFailure } from "./failures";
import { providerOf } from "./models";
import { getAiRunner, type AiRunner } from "./runner";

const aiSignIn = appSlice("aiSignIn", [
  "codexSignInExpired",
  "codexAuth",
  "claudeSignInExpired",
  "claudeAuth",
  "claudeAuthKnown",
]);
const chatGptSignInExpired = aiSignIn.event("chatGptSignInExpired", (state) => ({
  codexSignInExpired: true,
  codexAuth: { ...state.codexAuth, loggedIn: false },
}));
const claudeSignInExpired = aiSignIn.event("claudeSignInExpired", (state) => ({
  claudeSignInExpired: true,
  claudeAuth: { loggedIn: false, email: state.claudeAuth.email },
  claudeAuthKnown: true,
}));

/** A call that fails for want of a sign-in marks its AI as signed out until it is signed in again. */
export function watchAiSignIn(runner: AiRunner = getAiRunner()): () => void {
  return runner.onCall(({ model, error }) => {
    if (error === null) return;
    const provider = providerOf(model);
    if (classifyFailure(provider, error) !== "signin") return;
    if (provider === "chatgpt") chatGptSignInExpired();
    else claudeSignInExpired();
  });
}
