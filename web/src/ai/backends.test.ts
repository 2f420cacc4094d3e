// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { initialAppState } from "@/shell/store/appState";
import { appStore } from "@/shell/store/appStore";
import { createClaudeBackend, type BackendPorts, type ToolClient } from "./claudeBackend";
import { createCodexBackend, CodexImageError, toImageError } from "./codexBackend";
import { getCodexBackend, imageListeners, type ImageCallTiming } from "./backends";
import { createAiRunner } from "./runner";
import { watchAiSignIn } from "./signInWatcher";
import { aiErrorText, blockTexts, strictBlockText } from "@/aiSetup/blockReason";

function ports(tools: Record<string, unknown>, invoke: BackendPorts["invoke"] = async () => null): BackendPorts {
  return { invoke, tools: tools as unknown as ToolClient, openChannel: () => undefined };
}
const coded = (code: string) => Object.assign(new Error(`${code}: x`), { code });

afterEach(() => {
  delete window.__quillBridgeMock;
  delete window.__quillCodexMock;
});

describe("sign-in status", () => {
  it.each([
    { answer: { state: "logged_in", account: "a@b.jp" }, expected: { loggedIn: true, email: "a@b.jp" } },
    { answer: { state: "logged_in" }, expected: { loggedIn: true, email: null } },
    { answer: { state: "logged_out" }, expected: { loggedIn: false, email: null } },
    { answer: null, expected: { loggedIn: false, email: null } },
    { answer: { state: "unknown" }, expected: { loggedIn: false, email: null, unknown: true } },
    { answer: coded("cli_missing"), expected: { loggedIn: false, email: null } },
    { answer: coded("unexpected"), expected: { loggedIn: false, email: null, unknown: true } },
  ])("Claude: $answer", async ({ answer, expected }) => {
    const authStatus = async () => {
      if (answer instanceof Error) throw answer;
      return answer;
    };
    expect(await createClaudeBackend(ports({ authStatus })).status()).toEqual(expected);
  });

  it("Codex is signed in only when the tool says so, and a failed read means signed out", async () => {
    const signedIn = createCodexBackend(ports({ authStatus: async () => ({ state: "logged_in", account: "x" }) }));
    const failing = createCodexBackend(ports({ authStatus: () => Promise.reject(coded("unexpected")) }));
    expect(await signedIn.status()).toEqual({ loggedIn: true, email: null });
    expect(await failing.status()).toEqual({ loggedIn: false, email: null });
  });

  it("sign-in passes on only a missing tool", async () => {
    const failingWith = (code: string) =>
      createClaudeBackend(
        ports({ login: () => Promise.reject(coded(code)), authStatus: async () => ({ state: "logged_out" }) }),
      );
    await expect(failingWith("login_failed").login()).resolves.toEqual({ loggedIn: false, email: null });
    await expect(failingWith("cli_missing").login()).rejects.toMatchObject({ code: "cli_missing" });
  });
});

it("a tool is present when the plug-in can say where it would be taken from", async () => {
  const info = async () => [
    { tool: "claude", inUse: "app", appVersion: "2.1.0", installing: false },
    { tool: "codex", inUse: null, appVersion: null, installing: true },
  ];
  const claude = createClaudeBackend(ports({ info }));
  const codex = createCodexBackend(ports({ info }));
  expect([
    await claude.present(),
    await claude.installedVersion(),
    await codex.present(),
    await codex.installing(),
  ]).toEqual([true, "2.1.0", false, true]);
});

describe("pictures", () => {
  it.each([
    { failure: "codex:rate_limit: 上限です", kind: "rate_limit", message: "上限です" },
    {
      failure: new Error("codex:safety:\n安全上の理由で描けません"),
      kind: "safety",
      message: "安全上の理由で描けません",
    },
    { failure: "codex:weird: ?", kind: "other", message: "codex:weird: ?" },
    { failure: "write failed: disk full", kind: "other", message: "write failed: disk full" },
  ])("$failure → $kind", ({ failure, kind, message }) => {
    expect(toImageError(failure)).toMatchObject({ name: "CodexImageError", kind, message });
  });

  it("an abort mid-way sends codex_cancel once with the run's id", async () => {
    const sent: Array<{ cmd: string; args: Record<string, unknown> }> = [];
    let finish!: (value: unknown) => void;
    const invoke = (cmd: string, args: Record<string, unknown>) => {
      sent.push({ cmd, args });
      return cmd === "generate_image" ? new Promise((resolve) => (finish = resolve)) : Promise.resolve(null);
    };
    const backend = createCodexBackend(ports({}, invoke));
    const abort = new AbortController();

    const run = backend.generateImage({ prompt: "a lake", savePath: ".quill/x.png" }, { signal: abort.signal });
    abort.abort();
    abort.abort();
    finish({ savePath: ".quill/x.png", width: 1, height: 1, threadId: null });
    await run;

    const [generate, ...cancels] = sent;
    expect(generate.args.runId).toMatch(/^[0-9a-z]{10}$/);
    expect(cancels).toEqual([{ cmd: "codex_cancel", args: { runId: generate.args.runId } }]);
    await expect(backend.generateImage({ prompt: "p", savePath: "p" }, { signal: abort.signal })).rejects.toMatchObject(
      {
        kind: "cancelled",
      },
    );
  });

  it("the picture listeners hear each generation with its failure kind", async () => {
    const timings: ImageCallTiming[] = [];
    const stop = imageListeners.add((timing) => timings.push(timing));
    window.__quillCodexMock = { generateImage: () => Promise.reject("codex:credits: クレジットが足りません") };
    const failure = await getCodexBackend()
      .generateImage({ prompt: "p", savePath: "p" })
      .catch((error: unknown) => error);
    stop();
    expect(failure).toBeInstanceOf(CodexImageError);
    expect(timings).toEqual([{ ms: expect.any(Number), failure: "credits" }]);
  });
});

it("a ChatGPT call failing for want of a sign-in marks ChatGPT signed out", async () => {
  appStore.set({ ...initialAppState(), codexAuth: { loggedIn: true, email: null } });
  const runner = createAiRunner();
  const stop = watchAiSignIn(runner);
  window.__quillBridgeMock = vi.fn(() => {
    throw "codex:auth: サインインし直してください";
  });
  await runner.run({ prompt: "p", purpose: "coach", model: "sonnet" }).catch(() => {});
  expect(appStore.get().codexSignInExpired).toBe(false);
  await runner.run({ prompt: "p", purpose: "coach", model: "gpt:" }).catch(() => {});
  stop();
  expect(appStore.get()).toMatchObject({ codexSignInExpired: true, codexAuth: { loggedIn: false, email: null } });
});

// What claude_exec fails with for each failed turn the real tool reports, and what the learner is then told.
describe("a Claude turn the tool reports as failed", () => {
  it.each([
    {
      what: "signed out",
      failure: "claude:auth: Not logged in · Please run /login",
      told: "Claude のサインインが切れています。",
      signedOut: true,
    },
    {
      what: "a rejected key",
      failure: "claude:auth: Invalid API key · Fix external API key",
      told: "Claude のサインインが切れています。",
      signedOut: true,
    },
    {
      what: "a rate limit",
      failure: "claude:rate_limit: API Error: Request rejected (429) · This request would exceed your rate limit.",
      told: "Claude の利用枠を使い切りました。",
      signedOut: false,
    },
    {
      what: "no connection",
      failure: "claude:network: API Error: Can't reach the API server — check your internet or DNS (ENOTFOUND)",
      told: "Claude につながりませんでした。",
      signedOut: false,
    },
    {
      what: "a conversation that is gone",
      failure: "claude:lost_session: No conversation found with session ID: 7f1e",
      told: "相談の応答に失敗しました。",
      signedOut: false,
    },
  ])("$what", async ({ failure, told, signedOut }) => {
    appStore.set({
      ...initialAppState(),
      mainAi: "claude",
      claudeReady: true,
      claudeAuthKnown: true,
      claudeAuth: { loggedIn: true, email: "a@b.jp" },
    });
    const runner = createAiRunner();
    const calls: Array<string | null> = [];
    const stopCalls = runner.onCall(({ error }) => calls.push(error));
    const stopWatch = watchAiSignIn(runner);
    window.__quillBridgeMock = vi.fn(() => {
      throw failure;
    });
    const outcome = await runner
      .run({ prompt: "p", purpose: "coach", model: "sonnet" })
      .catch((error: unknown) => error);
    stopCalls();
    stopWatch();

    expect(calls).toEqual([failure]);
    expect(aiErrorText(outcome, "相談の応答に失敗しました。", "sonnet").startsWith(told)).toBe(true);
    expect(appStore.get()).toMatchObject({ claudeAuth: { loggedIn: !signedOut }, claudeSignInExpired: signedOut });
    expect(strictBlockText(appStore.get())).toBe(signedOut ? blockTexts.claudeSignIn : null);
  });
});

it("every chat turn gets a progress channel whose JSON messages reach the caller parsed, other text dropped", async () => {
  const channels: Array<(message: string) => void> = [];
  const sent: Record<string, unknown>[] = [];
  const backend = createClaudeBackend({
    invoke: async (_cmd, args) => {
      sent.push(args);
      const deliver = channels.at(-1)!;
      deliver('{"kind":"stage","label":"生成中"}');
      deliver("not json");
      deliver('{"kind":"delta","text":"Hi"}');
      return { text: "Hi", sessionId: null };
    },
    tools: {} as ToolClient,
    openChannel: (onmessage) => {
      channels.push(onmessage);
      return { toJSON: () => ({ __quillChannel: channels.length }) } as never;
    },
  });
  const heard: unknown[] = [];
  await backend.run({ prompt: "p" }, (message) => heard.push(message));
  await backend.run({ prompt: "p" });
  expect(heard).toEqual([
    { kind: "stage", label: "生成中" },
    { kind: "delta", text: "Hi" },
  ]);
  expect(sent.map((args) => "onProgress" in args)).toEqual([true, true]);
});
