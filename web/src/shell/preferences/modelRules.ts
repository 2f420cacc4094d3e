/** Rules that turn a stored AI choice into a valid one; the AI choice screens use the same rules. */

export type MainAi = "claude" | "chatgpt";
export type ModelProfiles = { claude: { model?: string }; chatgpt: { model?: string } };

export const claudeAliases = ["fable", "opus", "sonnet", "haiku"] as const;
export type ClaudeAlias = (typeof claudeAliases)[number];

// `gpt:` alone is ChatGPT with the model Codex picks itself.
const CHATGPT_MODEL = /^gpt:[a-z0-9.-]*$/;

export function isChatGptModel(model: string): boolean {
  return CHATGPT_MODEL.test(model);
}

function isClaudeAlias(model: string): model is ClaudeAlias {
  return (claudeAliases as readonly string[]).includes(model);
}

/** An alias as it stands, the alias inside a full Claude model name (claude-opus-4-1 → opus), else sonnet. */
export function claudeAlias(model: string): ClaudeAlias {
  const trimmed = model.trim();
  if (isClaudeAlias(trimmed)) return trimmed;
  const inner = claudeAliases.find((alias) => trimmed.startsWith(`claude-${alias}-`));
  return inner ?? "sonnet";
}

/** A stored model made valid: a ChatGPT model stays, anything else becomes a Claude alias. */
export function normaliseModel(model: string | undefined): string {
  if (model === undefined) return "sonnet";
  return isChatGptModel(model) ? model : claudeAlias(model);
}

function aiOfModel(model: string): MainAi {
  return isChatGptModel(model) ? "chatgpt" : "claude";
}

/**
 * The main AI of a stored record: its own `mainAi` when valid, null when it holds null, else the AI of a
 * model stored exactly as an alias or a ChatGPT model (a full Claude name says nothing about the choice).
 */
export function mainAiOf(record: { mainAi?: unknown; model?: unknown }): MainAi | null {
  if (record.mainAi === "claude" || record.mainAi === "chatgpt") return record.mainAi;
  if (record.mainAi === null) return null;
  const model = record.model;
  if (typeof model !== "string") return null;
  if (isClaudeAlias(model)) return "claude";
  if (isChatGptModel(model)) return "chatgpt";
  return null;
}

function storedModel(profile: unknown): unknown {
  return typeof profile === "object" && profile !== null ? (profile as { model?: unknown }).model : undefined;
}

/** Keeps each AI's stored model when it is one of that AI's models, then records the current model. */
export function normaliseModelProfiles(profiles: Record<string, unknown> | undefined, model: string): ModelProfiles {
  const result: ModelProfiles = { claude: {}, chatgpt: {} };
  const claude = storedModel(profiles?.claude);
  if (typeof claude === "string" && isClaudeAlias(claude)) result.claude = { model: claude };
  const chatgpt = storedModel(profiles?.chatgpt);
  if (typeof chatgpt === "string" && isChatGptModel(chatgpt)) result.chatgpt = { model: chatgpt };
  result[aiOfModel(model)] = { model };
  return result;
}
