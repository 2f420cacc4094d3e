// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { outputLanguageBlock } from "./outputLanguage";
import { createAiRunner, type AiCallTiming } from "./runner";

type Call = { cmd: string; args: Record<string, unknown> };

let calls: Call[];
let models: { slug: string; name: string; efforts: string[] }[];
let failWith: unknown;

beforeEach(() => {
  calls = [];
  models = [];
  failWith = undefined;
  window.__quillBridgeMock = (cmd, args) => {
    calls.push({ cmd, args });
    if (cmd === "plugin:tollan|codex_models") return models;
    if (failWith !== undefined) throw failWith;
    if (cmd === "claude_exec") return { text: "claude says", sessionId: "c-1" };
    if (cmd === "codex_exec") return { text: "codex says", sessionId: "x-1" };
    return null;
  };
});

afterEach(() => {
  delete window.__quillBridgeMock;
  delete window.__quillCodexMock;
  delete window.__quillClaudeBackendMock;
});

const listed = (...slugs: string[]) => slugs.map((slug) => ({ slug, name: slug, efforts: [] }));
const lastChat = () => calls.filter((call) => call.cmd === "claude_exec" || call.cmd === "codex_exec").at(-1)!;

describe("the runner picks the command and model", () => {
  it.each([
    { purpose: "coach", model: undefined, list: [], command: "claude_exec", sent: "sonnet", reported: "sonnet" },
    { purpose: "coach", model: "opus", list: [], command: "claude_exec", sent: "opus", reported: "opus" },
    { purpose: "coach", model: "gpt:", list: [], command: "codex_exec", sent: null, reported: "gpt:" },
    {
      purpose: "coach",
      model: "gpt:gpt-5.4",
      list: [],
      command: "codex_exec",
      sent: "gpt-5.4",
      reported: "gpt:gpt-5.4",
    },
    { purpose: "generate", model: "opus", list: [], command: "claude_exec", sent: "haiku", reported: "haiku" },
    { purpose: "generate", model: undefined, list: [], command: "claude_exec", sent: "haiku", reported: "haiku" },
    {
      purpose: "generate",
      model: "gpt:gpt-5.4",
      list: listed("gpt-5.4", "gpt-5.6-luna"),
      command: "codex_exec",
      sent: "gpt-5.6-luna",
      reported: "gpt:gpt-5.6-luna",
    },
    {
      purpose: "generate",
      model: "gpt:gpt-5.4",
      list: listed("gpt-5.6-luna", "gpt-6-luna"),
      command: "codex_exec",
      sent: "gpt-6-luna",
      reported: "gpt:gpt-6-luna",
    },
    { purpose: "generate", model: "gpt:gpt-5.4", list: [], command: "codex_exec", sent: null, reported: "gpt:" },
  ] as const)("$purpose with $model → $command $sent", async ({ purpose, model, list, command, sent, reported }) => {
    const runner = createAiRunner();
    models = [...list];
    await runner.refreshCodexModels();
    const timings: AiCallTiming[] = [];
    runner.onCall((timing) => timings.push(timing));

    await runner.run({ prompt: "p", purpose, ...(model ? { model } : {}) });

    expect(lastChat().cmd).toBe(command);
    expect(lastChat().args.model).toBe(sent);
    expect(timings).toEqual([{ model: reported, purpose, ms: expect.any(Number), error: null }]);
  });

  it("sends the arguments each command expects", async () => {
    const runner = createAiRunner();
    await runner.run({
      prompt: "p",
      purpose: "coach",
      model: "sonnet",
      resume: " ",
      tools: { learnerData: true, web: true },
    });
    expect(lastChat().args).toEqual({
      prompt: "p",
      cwd: null,
      model: "sonnet",
      effort: null,
      allowedTools: ["Read", "Grep", "Glob", "WebSearch", "WebFetch"],
      permissionMode: null,
      resume: null,
      mcpConfig: null,
    });

    await runner.run({
      prompt: "p",
      purpose: "coach",
      model: "gpt:o4",
      effort: "high",
      resume: "t-9",
      tools: { web: true },
    });
    expect(lastChat().args).toEqual({
      prompt: "p",
      cwd: null,
      model: "o4",
      effort: "high",
      learnerData: false,
      web: true,
      resume: "t-9",
    });
  });

  it("reports a failure to every listener, skips a failing listener and throws the failure on", async () => {
    const runner = createAiRunner();
    const seen: string[] = [];
    runner.onCall(() => {
      throw new Error("listener broke");
    });
    const stop = runner.onCall((timing) => seen.push(String(timing.error)));
    failWith = "codex:rate_limit: 上限に達しました";

    await expect(runner.run({ prompt: "p", purpose: "coach", model: "gpt:" })).rejects.toBe(failWith);
    stop();
    await expect(runner.run({ prompt: "p", purpose: "coach", model: "gpt:" })).rejects.toBe(failWith);
    expect(seen).toEqual(["codex:rate_limit: 上限に達しました"]);
  });

  it("fails a ChatGPT request with codex_unavailable when the Codex stand-in cannot run", async () => {
    window.__quillCodexMock = { present: async () => false };
    const failure = await createAiRunner()
      .run({ prompt: "p", purpose: "coach", model: "gpt:" })
      .catch((error: unknown) => error);
    expect(failure).toMatchObject({ message: "codex_unavailable", code: "codex_unavailable" });
  });

  it("fails when codex_exec answers nothing", async () => {
    window.__quillBridgeMock = () => null;
    await expect(createAiRunner().run({ prompt: "p", purpose: "coach", model: "gpt:" })).rejects.toThrow(
      "codex:setup: ChatGPT (Codex) is not available",
    );
  });
});

it("writes the output-language block in the learner's language name", () => {
  expect(outputLanguageBlock("ko")).toContain("学習者の母語は韓国語です");
  expect(outputLanguageBlock("zh-TW")).toContain("すべて繁体字中国語（台湾）で書いてください");
  expect(outputLanguageBlock("ja")).toBe("");
});
