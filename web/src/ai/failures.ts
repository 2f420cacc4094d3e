// What a failed AI call means for the learner: they must sign in again, the tool needs setting up, a
// usage limit was reached, or the AI's service could not be reached. The texts tested are those the
// native runners fail with.
import type { Provider } from "./models";

export type FailureClass = "signin" | "setup" | "limit" | "connection";

interface Rule {
  provider: Provider;
  test: (message: string) => boolean;
  kind: FailureClass;
}

const startsWith =
  (...prefixes: string[]) =>
  (message: string) =>
    prefixes.some((prefix) => message.startsWith(prefix));

const containsAnyCase =
  (...needles: string[]) =>
  (message: string) => {
    const lower = message.toLowerCase();
    return needles.some((needle) => lower.includes(needle));
  };

const CLAUDE_START_FAILED = "claude 起動失敗";
const CLAUDE_SIGN_IN_HINT = "サインイン状態";

// What Codex says when the network is down: its request never left or its stream broke off.
const codexOffline = containsAnyCase("stream disconnected", "error sending request", "dns error", "failed to connect");

// The first rule of the provider that matches wins.
const rules: Rule[] = [
  { provider: "chatgpt", test: startsWith("codex:auth:"), kind: "signin" },
  { provider: "chatgpt", test: startsWith("codex_unavailable", "codex:setup:"), kind: "setup" },
  { provider: "chatgpt", test: startsWith("codex:rate_limit:"), kind: "limit" },
  { provider: "chatgpt", test: (message) => message.startsWith("codex:") && codexOffline(message), kind: "connection" },
  // A turn Claude Code itself reported as failed comes with its kind.
  { provider: "claude", test: startsWith("claude:auth:"), kind: "signin" },
  { provider: "claude", test: startsWith("claude:rate_limit:"), kind: "limit" },
  { provider: "claude", test: startsWith("claude:network:"), kind: "connection" },
  { provider: "claude", test: (message) => message.includes(CLAUDE_START_FAILED), kind: "setup" },
  {
    provider: "claude",
    test: (message) =>
      message.includes(CLAUDE_SIGN_IN_HINT) ||
      containsAnyCase("not logged in", "please run /login", "oauth token has expired", "invalid api key")(message),
    kind: "signin",
  },
  { provider: "claude", test: containsAnyCase("usage limit", "limit reached", "rate limit"), kind: "limit" },
];

export function classifyFailure(provider: Provider, message: string): FailureClass | null {
  return rules.find((rule) => rule.provider === provider && rule.test(message))?.kind ?? null;
}

/**
 * Whether a failure shows that the provider cannot answer at all, so the other AI may take over. Usage
 * limits and every other failure pass: the provider works, only not right now or not for this request.
 */
export function providerUnusable(provider: Provider, message: string): boolean {
  if (provider === "chatgpt") return startsWith("codex_unavailable", "codex:auth:", "codex:setup:")(message);
  return (
    message.startsWith("claude:auth:") || message.includes(CLAUDE_START_FAILED) || message.includes(CLAUDE_SIGN_IN_HINT)
  );
}
