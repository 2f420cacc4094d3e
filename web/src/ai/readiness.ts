import type { Locale } from "@/i18n/locale";
import type { AppState } from "@/shell/store/appState";
import type { AiReadiness, Provider } from "./models";

/** Whether each AI can answer now, from what the readiness checks have found so far. */
export function aiReadiness(state: AppState): AiReadiness {
  let claude: boolean | null = null;
  if (state.claudeReady === false) claude = false;
  else if (state.claudeReady === true) claude = state.claudeAuthKnown ? state.claudeAuth.loggedIn : null;
  const chatgpt = state.codexReady === true ? state.codexAuth.loggedIn : state.codexReady;
  return { claude, chatgpt };
}

/** What every AI screen sends with its requests. */
export interface AiCallOptions {
  model: string;
  effort?: string;
  language: Locale;
  /** The current persona's voice block, for the screens that speak with it. */
  voice?: string;
}

export function aiCallOptions(state: AppState): AiCallOptions {
  return {
    model: state.model,
    ...(state.effort !== null ? { effort: state.effort } : {}),
    language: state.locale,
  };
}

/** The session of a reply, kept with the provider that owns it. */
export interface AiSessionRef {
  provider: Provider;
  id: string;
}

export function sessionOfReply(sessionId: string | null | undefined, model: string | undefined): AiSessionRef | null {
  if (!sessionId) return null;
  return { provider: model?.startsWith("gpt:") ? "chatgpt" : "claude", id: sessionId };
}

/** The id to resume with, only when the same provider answers again: a session never crosses tools. */
export function sessionToResume(ref: AiSessionRef | null | undefined, model: string | undefined): string | undefined {
  if (!ref) return undefined;
  const provider: Provider = model?.startsWith("gpt:") ? "chatgpt" : "claude";
  return ref.provider === provider ? ref.id : undefined;
}

export interface UsageWindow {
  unit: "days" | "hours" | "minutes";
  count: number;
  /** A window of a day or more shows its reset as a date, a shorter one as a time. */
  long: boolean;
}

export function usageWindow(minutes: number): UsageWindow {
  const long = minutes >= 1440;
  if (long && minutes % 1440 === 0) return { unit: "days", count: minutes / 1440, long };
  if (minutes >= 60 && minutes % 60 === 0) return { unit: "hours", count: minutes / 60, long };
  return { unit: "minutes", count: minutes, long };
}
