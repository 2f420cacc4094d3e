// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createAiRunner } from "@/ai/runner";
import { outputLanguageBlock } from "@/ai/outputLanguage";
import { createMemoryBridge, installMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { initialAppState, type AppState } from "@/shell/store/appState";
import { appStore } from "@/shell/store/appStore";
import { voicedCallOptions } from "./callOptions";
import { postponePersonaPick, selectPersona } from "./choosePersona";
import { guideViewOf } from "./guideView";
import { personaById } from "./personas";
import { voiceBlock } from "./voice";

describe("the voice and output-language blocks follow the prompt, in that order", () => {
  let prompts: unknown[];
  beforeEach(() => {
    prompts = [];
    window.__quillBridgeMock = (cmd, args) => {
      if (cmd === "claude_exec" || cmd === "codex_exec") prompts.push(args.prompt);
      return { text: "", sessionId: null };
    };
  });
  afterEach(() => {
    delete window.__quillBridgeMock;
  });

  const state = (patch: Partial<AppState>): AppState => ({ ...initialAppState(), ...patch });

  it.each([
    { locale: "ja", persona: "none", blocks: () => "" },
    { locale: "ko", persona: "none", blocks: () => outputLanguageBlock("ko") },
    { locale: "ja", persona: "urania", blocks: () => voiceBlock("urania") },
    { locale: "zh-TW", persona: "thalia", blocks: () => voiceBlock("thalia") + outputLanguageBlock("zh-TW") },
  ] as const)("$locale with $persona, to Claude and to ChatGPT", async ({ locale, persona, blocks }) => {
    const runner = createAiRunner();
    for (const model of ["sonnet", "gpt:"]) {
      await runner.run({
        ...voicedCallOptions(state({ locale, persona, model })),
        prompt: "相談です",
        purpose: "coach",
      });
    }
    expect(prompts).toEqual([`相談です${blocks()}`, `相談です${blocks()}`]);
  });
});

describe("personas", () => {
  it("an unknown or missing id means Clio; none is the plain voice", () => {
    expect([personaById("muse"), personaById(undefined)].map((persona) => persona.id)).toEqual(["clio", "clio"]);
    expect(voiceBlock("none")).toBe("");
  });

  it("the voice block names the persona and quotes its character, pronoun, style and sample in Japanese", () => {
    const lines = voiceBlock("calliope").split("\n");
    expect(lines.slice(0, 5)).toEqual([
      "",
      "---",
      "【話し手の設定】あなたは学習アプリ Quillmere Vale の英語の先生「カリオペ」(熱血コーチ) です。",
      "学習者はこの先生を選んで話しかけています。",
      "先生の人物像:",
    ]);
    expect(lines.slice(5, 13)).toEqual(personaById("calliope").character.map((line) => `- ${line}`));
    expect(lines[13]).toBe("一人称は「私」、文体は力強く前向きな「です・ます」調。言い切りを多めに。");
    expect(lines[14]).toBe(
      "話し方の例: 「目標まであと 120 点。今週は毎日 20 問、やり切りましょう。あなたならできます！」",
    );
    expect(lines.at(-1)).toBe("毎回名乗る必要はありません。");
  });

  it("the guide view of none has its glyph and colour and no profile", () => {
    expect(guideViewOf("none")).toMatchObject({
      name: "AI",
      glyph: "✦",
      color: "#1F2A55",
      background: [],
      character: [],
    });
    expect(guideViewOf("urania").background).toEqual(["ムーサ: 天文のムーサ"]);
  });
});

describe("choosing a persona", () => {
  let bridge: ReturnType<typeof createMemoryBridge>;
  let remove: () => void;
  beforeEach(() => {
    bridge = createMemoryBridge();
    remove = installMemoryBridge(bridge);
    appStore.set({ ...initialAppState(), persona: "clio", personaPicked: false });
  });
  afterEach(() => remove());

  const appended = () =>
    [...bridge.files.entries()]
      .filter(([path]) => path.startsWith(".quill/audit/"))
      .flatMap(([, text]) => text.trim().split("\n"))
      .map((line) => JSON.parse(line));
  const saved = () => JSON.parse(bridge.files.get(".quill/preferences.json") ?? "{}");

  it("a new persona is stored, saved and recorded", async () => {
    await selectPersona("thalia");
    expect(appStore.get()).toMatchObject({ persona: "thalia", personaPicked: true });
    expect(saved()).toMatchObject({ persona: "thalia", personaPicked: true });
    expect(appended()).toEqual([
      expect.objectContaining({
        context: "persona",
        type: "persona_selected",
        payload: { personaId: "thalia", previousId: "clio" },
      }),
    ]);
  });

  it("the current persona only answers the first-run picker, and an unknown id counts as Clio", async () => {
    await selectPersona("somebody");
    expect(appStore.get()).toMatchObject({ persona: "clio", personaPicked: true });
    expect(appended()).toEqual([]);
  });

  it("a failed record append still keeps the choice", async () => {
    bridge.invoke = ((original) => (command: string, args: Record<string, unknown>) =>
      command === "quill_fs_append_text" ? Promise.reject("disk full") : original(command, args))(bridge.invoke);
    remove();
    remove = installMemoryBridge(bridge);
    await selectPersona("none");
    expect(saved()).toMatchObject({ persona: "none" });
  });

  it("later keeps the persona and stops asking", async () => {
    await postponePersonaPick();
    expect(appStore.get()).toMatchObject({ persona: "clio", personaPicked: true });
    expect(saved()).toMatchObject({ personaPicked: true });
  });
});
