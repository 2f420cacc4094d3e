import type { AppState } from "@/shell/store/appState";
import { appSlice } from "@/shell/store/appSlice";
import type { ClaudeSignIn } from "./claudeBackend";
import type { CodexSignIn } from "./codexBackend";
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

const isUnknown = (status: ClaudeSignIn) => "unknown" in status && status.unknown === true;

/**
 * How the AIs' sign-ins change, as the tools report them; plain functions so that a test can apply them
 * to a state of its own. A sign-in the service refused stays refused until the learner signs in again,
 * whatever the tool's own status says.
 */
export const aiSignInChanges = {
  claudeStatusRead: (state: AppState, status: ClaudeSignIn) => ({
    claudeAuth: { ...status, loggedIn: status.loggedIn && !state.claudeSignInExpired },
    claudeAuthKnown: true,
  }),
  /** Never read at all: shown as signed out, with the reason kept for the screens. */
  claudeStatusNeverRead: () => ({ claudeAuth: { loggedIn: false, email: null, unknown: true }, claudeAuthKnown: true }),
  claudeSignedIn: (state: AppState, status: ClaudeSignIn) => ({
    claudeAuth: status,
    claudeAuthKnown: !isUnknown(status),
    claudeSignInExpired: status.loggedIn ? false : state.claudeSignInExpired,
  }),
  claudeSignedOut: (_: AppState, status: ClaudeSignIn) => ({
    claudeAuth: status,
    claudeAuthKnown: !isUnknown(status),
    claudeSignInExpired: false,
  }),
  chatGptStatusRead: (state: AppState, status: CodexSignIn) => ({
    codexAuth: { ...status, loggedIn: status.loggedIn && !state.codexSignInExpired },
  }),
  chatGptSignedIn: (state: AppState, status: CodexSignIn) => ({
    codexAuth: status,
    codexSignInExpired: status.loggedIn ? false : state.codexSignInExpired,
  }),
  chatGptSignedOut: (_: AppState, status: CodexSignIn) => ({ codexAuth: status, codexSignInExpired: false }),
};

export const aiSignInEvents = aiSignIn.events(aiSignInChanges);
export type AiSignInEvents = typeof aiSignInEvents;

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
