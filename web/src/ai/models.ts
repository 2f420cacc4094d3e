// The learner's choice of AI and model: which provider answers, the model each provider last had, and
// the light models that quick structured answers use. Pure rules over plain records; the choice actions
// apply them to the app store.
import {
  claudeAliases,
  isChatGptModel,
  type ClaudeAlias,
  type MainAi,
  type ModelProfiles,
} from "@/shell/preferences/modelRules";

export { claudeAliases, isChatGptModel, type ClaudeAlias, type MainAi, type ModelProfiles };

export type Provider = MainAi;
export const providers: readonly Provider[] = ["claude", "chatgpt"];

export const defaultClaudeModel = "sonnet";
/** `gpt:` alone: Codex answers with its own default model. */
export const defaultChatGptModel = "gpt:";
export const defaultProfileModels: Record<Provider, string> = {
  claude: defaultClaudeModel,
  chatgpt: defaultChatGptModel,
};

export interface AiPreferences {
  mainAi: Provider | null;
  model: string;
  modelProfiles: ModelProfiles;
  aiExplicit: boolean;
}

export type ChoiceSource = "initial" | "manual";

/** The readiness of each AI: true usable and signed in, false known unusable, null not known yet. */
export type AiReadiness = Record<Provider, boolean | null>;

export interface ListedModel {
  slug: string;
  name: string;
}

/** A model that does not name a ChatGPT model (including none at all) is Claude's. */
export function providerOf(model: string | null | undefined): Provider {
  return typeof model === "string" && model.startsWith("gpt:") ? "chatgpt" : "claude";
}

export function isValidModel(model: unknown): model is string {
  return typeof model === "string" && ((claudeAliases as readonly string[]).includes(model) || isChatGptModel(model));
}

/** Codex's light models in order of preference; only one the model list offers is used. */
const lightChatGptSlugs = ["gpt-6-luna", "gpt-5.6-luna"];

export function lightModel(provider: Provider, listed: readonly ListedModel[]): string {
  if (provider === "claude") return "haiku";
  const slug = lightChatGptSlugs.find((light) => listed.some((model) => model.slug === light));
  return slug ? `gpt:${slug}` : defaultChatGptModel;
}

/**
 * A provider's remembered model. A ChatGPT model that the current model list no longer offers falls back
 * to ChatGPT's default; with no list at hand every remembered model is trusted.
 */
export function profileModel(profiles: ModelProfiles, provider: Provider, listed: readonly ListedModel[]): string {
  const model = profiles[provider]?.model;
  if (model === undefined) return defaultProfileModels[provider];
  if (provider === "chatgpt" && listed.length > 0 && model !== defaultChatGptModel) {
    if (!listed.some((entry) => `gpt:${entry.slug}` === model)) return defaultProfileModels.chatgpt;
  }
  return model;
}

function storedProfileModel(profile: unknown): unknown {
  return typeof profile === "object" && profile !== null ? (profile as { model?: unknown }).model : undefined;
}

/** Keeps each provider's stored model when it is a valid model of that provider, then records the current model. */
export function mergeProfiles(stored: unknown, current: string): ModelProfiles {
  const record = typeof stored === "object" && stored !== null ? (stored as Record<string, unknown>) : {};
  const merged: ModelProfiles = { claude: {}, chatgpt: {} };
  for (const provider of providers) {
    const model = storedProfileModel(record[provider]);
    if (isValidModel(model) && providerOf(model) === provider) merged[provider] = { model };
  }
  merged[providerOf(current)] = { model: current };
  return merged;
}

/** Claude when it is ready; ChatGPT only when Claude is known unusable and ChatGPT ready; else no choice yet. */
export function initialMainAi(readiness: AiReadiness): Provider | null {
  if (readiness.claude === true) return "claude";
  if (readiness.claude === false && readiness.chatgpt === true) return "chatgpt";
  return null;
}

export function sameChoice(a: AiPreferences, b: AiPreferences): boolean {
  return (
    a.mainAi === b.mainAi &&
    a.model === b.model &&
    a.aiExplicit === b.aiExplicit &&
    a.modelProfiles.claude?.model === b.modelProfiles.claude?.model &&
    a.modelProfiles.chatgpt?.model === b.modelProfiles.chatgpt?.model
  );
}

/** The new preferences, or null when the choice changes nothing. */
export function chooseMainAi(
  prefs: AiPreferences,
  choice: { provider: Provider; source: ChoiceSource; model?: string },
  listed: readonly ListedModel[],
): AiPreferences | null {
  if (choice.source === "initial" && prefs.mainAi !== null) return null;
  const profiles = mergeProfiles(prefs.modelProfiles, prefs.model);
  const model =
    choice.model ??
    (choice.source === "initial" && providerOf(prefs.model) === choice.provider
      ? prefs.model
      : profileModel(profiles, choice.provider, listed));
  const next: AiPreferences = {
    mainAi: choice.provider,
    model,
    modelProfiles: mergeProfiles(profiles, model),
    aiExplicit: choice.source === "manual" ? true : prefs.aiExplicit,
  };
  return sameChoice(prefs, next) ? null : next;
}

/** A model of the main AI only changes the model; a model of the other AI switches the main AI too. */
export function chooseModel(prefs: AiPreferences, model: string, listed: readonly ListedModel[]): AiPreferences | null {
  const provider = providerOf(model);
  if (prefs.mainAi === provider) {
    const next: AiPreferences = {
      ...prefs,
      model,
      modelProfiles: mergeProfiles(prefs.modelProfiles, model),
      aiExplicit: true,
    };
    return sameChoice(prefs, next) ? null : next;
  }
  return chooseMainAi(prefs, { provider, source: "manual", model }, listed);
}

/**
 * Before a request is sent: the other AI answers instead when the learner did not pick this one by hand,
 * this one is known unusable and the other is not.
 */
export function switchBeforeSending(model: string, readiness: AiReadiness, aiExplicit: boolean): Provider | null {
  if (aiExplicit) return null;
  const provider = providerOf(model);
  const other: Provider = provider === "claude" ? "chatgpt" : "claude";
  return readiness[provider] === false && readiness[other] !== false ? other : null;
}
