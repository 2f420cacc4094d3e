// Why an AI screen cannot call the AI right now, and what to tell the learner when a call has failed.
import { classifyFailure } from "@/ai/failures";
import { providerOf } from "@/ai/models";
import { aiReadiness } from "@/ai/readiness";
import { markText, translate } from "@/i18n/translate";
import type { AppState } from "@/shell/store/appState";
import { settingsPlace } from "./settingsPlace";

type ReasonState = Pick<
  AppState,
  "mainAi" | "aiExplicit" | "claudeReady" | "claudeAuth" | "claudeAuthKnown" | "codexReady" | "codexAuth"
>;

export const blockTexts = {
  none: markText("Claude か ChatGPT にサインインが必要です（{place}→ AI のアカウント）"),
  chatgptNotReady: markText(
    "ChatGPT を使う準備ができていません。{place}→ AI のアカウント → ChatGPT から準備してください",
  ),
  chatgptSignIn: markText("ChatGPT にサインインが必要です（{place}→ AI のアカウント → ChatGPT）"),
  claudeMissing: markText("claude が未導入です。{place}から取得してください"),
  claudeSignIn: markText("Claude にサインインが必要です（{place}→ AI のアカウント → Claude）"),
};

function readinessOf(state: ReasonState) {
  // aiReadiness reads only the readiness fields, which ReasonState carries.
  return aiReadiness(state as AppState);
}

/** The untranslated reason no AI call can be made, or null when the main AI may be called. */
export function strictBlockText(state: ReasonState): string | null {
  const readiness = readinessOf(state);
  switch (state.mainAi) {
    case null:
      return readiness.claude === false && readiness.chatgpt === false ? blockTexts.none : null;
    case "chatgpt":
      if (state.codexReady === null) return null;
      if (state.codexReady === false) return blockTexts.chatgptNotReady;
      return state.codexAuth.loggedIn ? null : blockTexts.chatgptSignIn;
    case "claude":
      if (state.claudeReady === null) return null;
      if (state.claudeReady === false) return blockTexts.claudeMissing;
      return state.claudeAuthKnown && !state.claudeAuth.loggedIn ? blockTexts.claudeSignIn : null;
  }
}

/** For screens whose call may switch to the other AI: no reason while the other AI may still answer. */
export function fallbackBlockText(state: ReasonState): string | null {
  const strict = strictBlockText(state);
  if (strict === null || state.mainAi === null || state.aiExplicit) return strict;
  const other = state.mainAi === "claude" ? "chatgpt" : "claude";
  return readinessOf(state)[other] === false ? strict : null;
}

export function aiBlockReason(state: ReasonState, form: "strict" | "fallback" = "strict"): string | null {
  const text = form === "strict" ? strictBlockText(state) : fallbackBlockText(state);
  return text === null ? null : translate(text, { place: settingsPlace() });
}

const errorTexts = {
  signin: markText(
    "{name} のサインインが切れています。{place}→ AI のアカウント → {name} で、サインインし直してください。",
  ),
  setup: markText("{name} を使う準備ができていません。{place}→ AI のアカウント → {name} を確認してください。"),
  limit: markText(
    "{name} の利用枠を使い切りました。時間をおくか、{place}→ AI 家庭教師 で別の AI に切り替えてください。",
  ),
  connection: markText("{name} につながりませんでした。インターネットへの接続を確かめて、もう一度お試しください。"),
};

/** The learner's text for a failed AI call: a sign-in, setup, usage-limit or connection problem by name, else the fallback. */
export function aiErrorText(failure: unknown, fallback: string, model: string): string {
  const provider = providerOf(model);
  const message = failure instanceof Error ? failure.message : String(failure);
  const kind = classifyFailure(provider, message);
  if (kind === null) return fallback;
  return translate(errorTexts[kind], {
    name: provider === "chatgpt" ? "ChatGPT" : "Claude",
    place: settingsPlace(),
  });
}
