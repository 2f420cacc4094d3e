import { describe, expect, it } from "vitest";
import { classifyFailure, providerUnusable } from "./failures";
import { switchBeforeSending } from "./models";

describe("failure classification and fallback", () => {
  it.each([
    { provider: "chatgpt", message: "codex:auth: サインインが必要です", kind: "signin", unusable: true },
    { provider: "chatgpt", message: "codex_unavailable", kind: "setup", unusable: true },
    { provider: "chatgpt", message: "codex:setup: ChatGPT (Codex) is not available", kind: "setup", unusable: true },
    { provider: "chatgpt", message: "codex:rate_limit: usage limit", kind: "limit", unusable: false },
    { provider: "chatgpt", message: "codex:no_reply: empty", kind: null, unusable: false },
    {
      provider: "chatgpt",
      message: "codex:no_reply: stream disconnected before completion: error sending request for url",
      kind: "connection",
      unusable: false,
    },
    // A Claude-looking text from ChatGPT says nothing about ChatGPT.
    { provider: "chatgpt", message: "claude 起動失敗: spawn", kind: null, unusable: false },
    { provider: "claude", message: "claude 起動失敗: No such file", kind: "setup", unusable: true },
    {
      provider: "claude",
      message: "出力がありません。サインイン状態を確かめてください",
      kind: "signin",
      unusable: true,
    },
    { provider: "claude", message: "Error: INVALID API KEY · Please run /login", kind: "signin", unusable: false },
    { provider: "claude", message: "OAuth token has expired", kind: "signin", unusable: false },
    { provider: "claude", message: "Claude AI usage limit reached|1767225600", kind: "limit", unusable: false },
    { provider: "claude", message: "Rate Limit exceeded", kind: "limit", unusable: false },
    { provider: "claude", message: "codex:auth: x", kind: null, unusable: false },
    { provider: "claude", message: "claude:auth: Not logged in · Please run /login", kind: "signin", unusable: true },
    {
      provider: "claude",
      message: "claude:rate_limit: API Error: Request rejected (429)",
      kind: "limit",
      unusable: false,
    },
    {
      provider: "claude",
      message: "claude:network: API Error: Can't reach the API server",
      kind: "connection",
      unusable: false,
    },
    { provider: "claude", message: "claude:failed: Overloaded", kind: null, unusable: false },
    { provider: "chatgpt", message: "claude:network: x", kind: null, unusable: false },
    { provider: "claude", message: "process exited with status 1", kind: null, unusable: false },
  ] as const)("$provider: $message", ({ provider, message, kind, unusable }) => {
    expect(classifyFailure(provider, message)).toBe(kind);
    expect(providerUnusable(provider, message)).toBe(unusable);
  });

  it.each([
    { model: "sonnet", claude: false, chatgpt: true, explicit: false, to: "chatgpt" },
    { model: "sonnet", claude: false, chatgpt: null, explicit: false, to: "chatgpt" },
    { model: "sonnet", claude: false, chatgpt: false, explicit: false, to: null },
    { model: "sonnet", claude: null, chatgpt: true, explicit: false, to: null },
    { model: "sonnet", claude: false, chatgpt: true, explicit: true, to: null },
    { model: "gpt:", claude: true, chatgpt: false, explicit: false, to: "claude" },
    { model: "gpt:o4", claude: true, chatgpt: true, explicit: false, to: null },
  ] as const)("switch before sending: $model with claude $claude, chatgpt $chatgpt, explicit $explicit", (row) => {
    expect(switchBeforeSending(row.model, { claude: row.claude, chatgpt: row.chatgpt }, row.explicit)).toBe(row.to);
  });
});
