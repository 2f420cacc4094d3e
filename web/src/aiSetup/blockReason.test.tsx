import { render, screen } from "@testing-library/react";
import { initialAppState, type AppState } from "@/shell/store/appState";
import { AiGateNotice } from "./AiGateNotice";
import { appStore } from "@/shell/store/appStore";
import { aiBlockReason, aiErrorText, blockTexts, fallbackBlockText, strictBlockText } from "./blockReason";

const signedIn = { loggedIn: true, email: null };
const signedOut = { loggedIn: false, email: null };
const claudeIn: Partial<AppState> = { claudeReady: true, claudeAuthKnown: true, claudeAuth: signedIn };
const claudeOut: Partial<AppState> = { claudeReady: true, claudeAuthKnown: true, claudeAuth: signedOut };
const codexIn: Partial<AppState> = { codexReady: true, codexAuth: signedIn };
const codexOut: Partial<AppState> = { codexReady: true, codexAuth: signedOut };

const state = (...parts: Partial<AppState>[]): AppState => Object.assign(initialAppState(), ...parts);

test.each<[string, AppState, string | null, string | null]>([
  ["nothing known yet", state(), null, null],
  ["no main AI, both unusable", state({ claudeReady: false, codexReady: false }), blockTexts.none, blockTexts.none],
  ["no main AI, ChatGPT not known yet", state({ claudeReady: false }), null, null],
  ["ChatGPT main, not checked yet", state({ mainAi: "chatgpt" }), null, null],
  [
    "ChatGPT main, not present, Claude not known yet",
    state({ mainAi: "chatgpt", codexReady: false }),
    blockTexts.chatgptNotReady,
    null,
  ],
  [
    "ChatGPT main, not present, Claude missing",
    state({ mainAi: "chatgpt", codexReady: false, claudeReady: false }),
    blockTexts.chatgptNotReady,
    blockTexts.chatgptNotReady,
  ],
  [
    "ChatGPT main, signed out, Claude usable",
    state({ mainAi: "chatgpt" }, codexOut, claudeIn),
    blockTexts.chatgptSignIn,
    null,
  ],
  ["ChatGPT main, signed in", state({ mainAi: "chatgpt" }, codexIn), null, null],
  [
    "Claude main, missing",
    state({ mainAi: "claude", claudeReady: false, codexReady: false }),
    blockTexts.claudeMissing,
    blockTexts.claudeMissing,
  ],
  [
    "Claude main, signed out, ChatGPT signed in",
    state({ mainAi: "claude" }, claudeOut, codexIn),
    blockTexts.claudeSignIn,
    null,
  ],
  [
    "Claude main chosen by hand, signed out",
    state({ mainAi: "claude", aiExplicit: true }, claudeOut, codexIn),
    blockTexts.claudeSignIn,
    blockTexts.claudeSignIn,
  ],
  [
    "Claude main, signed out, ChatGPT signed out",
    state({ mainAi: "claude" }, claudeOut, codexOut),
    blockTexts.claudeSignIn,
    blockTexts.claudeSignIn,
  ],
  ["Claude main, status not read yet", state({ mainAi: "claude", claudeReady: true }), null, null],
  [
    "Claude main, status unreadable after the retries",
    state(
      { mainAi: "claude", claudeReady: true, claudeAuthKnown: true, claudeAuth: { ...signedOut, unknown: true } },
      { codexReady: false },
    ),
    blockTexts.claudeSignIn,
    blockTexts.claudeSignIn,
  ],
])("%s", (_, current, strict, fallback) => {
  expect(strictBlockText(current)).toBe(strict);
  expect(fallbackBlockText(current)).toBe(fallback);
});

test.each([
  ["codex:auth: token expired", "gpt:gpt-6", "ChatGPT のサインインが切れています。"],
  ["claude 起動失敗: no such file", "sonnet", "Claude を使う準備ができていません。"],
  ["usage limit reached", "opus", "Claude の利用枠を使い切りました。"],
  ["codex:rate_limit: try later", "gpt:", "ChatGPT の利用枠を使い切りました。"],
])("the failure %j of %s is told by name", (message, model, start) => {
  expect(aiErrorText(new Error(message), "fallback", model).startsWith(start)).toBe(true);
});

test("any other failure gives the screen's own text", () => {
  expect(aiErrorText(new Error("socket closed"), "生成に失敗しました", "sonnet")).toBe("生成に失敗しました");
});

test("the gate shows the reason as a warning, the optional-AI note instead, or nothing without a reason", () => {
  const { rerender, container } = render(<AiGateNotice reason="理由" />);
  expect(screen.getByTestId("gen-gate").textContent).toBe("⚠ 理由");
  rerender(<AiGateNotice reason="理由" optionalAi />);
  expect(screen.getByTestId("gen-gate").textContent).toMatch(/^ℹ AI なしの簡易版/);
  rerender(<AiGateNotice reason={null} optionalAi />);
  expect(container.innerHTML).toBe("");
});

test("the way to the settings names the account entry as the sidebar shows it", () => {
  const guest = state({ claudeReady: false, codexReady: false });
  const named = state(guest, {
    account: { id: "u1", email: "mika@example.com", provider: "google", name: "Mika", avatarUrl: null },
  });
  appStore.set(guest);
  expect(aiBlockReason(guest)).toBe(
    "Claude か ChatGPT にサインインが必要です（左下の「ゲスト」→「設定」→ AI のアカウント）",
  );
  expect(aiErrorText(new Error("usage limit reached"), "", "opus")).toContain("左下の「ゲスト」→「設定」→ AI 家庭教師");
  appStore.set(named);
  expect(aiErrorText(new Error("codex:auth: token expired"), "", "gpt:gpt-6")).toContain(
    "左下の「Mika」→「設定」→ AI のアカウント → ChatGPT",
  );
});
