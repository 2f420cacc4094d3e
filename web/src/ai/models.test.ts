import { describe, expect, it } from "vitest";
import { initialAppState } from "@/shell/store/appState";
import { aiReadiness, sessionOfReply, sessionToResume, usageWindow } from "./readiness";
import { chooseMainAi, chooseModel, initialMainAi, mergeProfiles, profileModel, type AiPreferences } from "./models";

const prefs = (patch: Partial<AiPreferences> = {}): AiPreferences => ({
  mainAi: "claude",
  model: "opus",
  modelProfiles: { claude: { model: "opus" }, chatgpt: {} },
  aiExplicit: false,
  ...patch,
});
const listed = (...slugs: string[]) => slugs.map((slug) => ({ slug, name: slug }));

describe("AI and model choice", () => {
  it("choosing a ChatGPT model while Claude answers switches the main AI and keeps Claude's model", () => {
    expect(chooseModel(prefs(), "gpt:", [])).toEqual({
      mainAi: "chatgpt",
      model: "gpt:",
      modelProfiles: { claude: { model: "opus" }, chatgpt: { model: "gpt:" } },
      aiExplicit: true,
    });
  });

  it("choosing a model of the main AI changes only the model, and choosing it again changes nothing", () => {
    const next = chooseModel(prefs({ aiExplicit: true }), "haiku", []);
    expect(next).toEqual(
      prefs({ model: "haiku", modelProfiles: { claude: { model: "haiku" }, chatgpt: {} }, aiExplicit: true }),
    );
    expect(chooseModel(next!, "haiku", [])).toBeNull();
  });

  it.each([
    // The remembered model of the other AI comes back when switching by hand.
    {
      from: prefs({ modelProfiles: { claude: { model: "opus" }, chatgpt: { model: "gpt:o4" } } }),
      list: listed("o4"),
      model: "gpt:o4",
    },
    // A remembered ChatGPT model the list no longer offers gives way to ChatGPT's default.
    {
      from: prefs({ modelProfiles: { claude: {}, chatgpt: { model: "gpt:gone" } } }),
      list: listed("o4"),
      model: "gpt:",
    },
    // Without a list the remembered model is trusted.
    { from: prefs({ modelProfiles: { claude: {}, chatgpt: { model: "gpt:gone" } } }), list: [], model: "gpt:gone" },
  ])("choose ChatGPT by hand → $model", ({ from, list, model }) => {
    expect(chooseMainAi(from, { provider: "chatgpt", source: "manual" }, list)).toMatchObject({
      mainAi: "chatgpt",
      model,
      aiExplicit: true,
    });
  });

  it("an initial choice keeps a model of that AI, and never overrides a main AI already set", () => {
    const unset = prefs({ mainAi: null, model: "gpt:o4", modelProfiles: { claude: {}, chatgpt: {} } });
    expect(chooseMainAi(unset, { provider: "chatgpt", source: "initial" }, listed("x"))).toMatchObject({
      mainAi: "chatgpt",
      model: "gpt:o4",
      aiExplicit: false,
    });
    expect(chooseMainAi(prefs(), { provider: "chatgpt", source: "initial" }, [])).toBeNull();
  });

  it.each([
    { claude: true, chatgpt: true, main: "claude" },
    { claude: false, chatgpt: true, main: "chatgpt" },
    { claude: false, chatgpt: null, main: null },
    { claude: null, chatgpt: true, main: null },
  ] as const)("initial main AI with claude $claude, chatgpt $chatgpt → $main", ({ claude, chatgpt, main }) => {
    expect(initialMainAi({ claude, chatgpt })).toBe(main);
  });

  it("merging profiles keeps only each provider's own valid models", () => {
    expect(mergeProfiles({ claude: { model: "gpt:o4" }, chatgpt: { model: "gpt:o4" } }, "haiku")).toEqual({
      claude: { model: "haiku" },
      chatgpt: { model: "gpt:o4" },
    });
    expect(mergeProfiles("not a record", "gpt:")).toEqual({ claude: {}, chatgpt: { model: "gpt:" } });
    expect(profileModel({ claude: {}, chatgpt: {} }, "claude", [])).toBe("sonnet");
  });
});

describe("readiness, sessions and usage windows", () => {
  it.each([
    {
      claudeReady: null,
      claudeAuthKnown: true,
      claudeIn: true,
      codexReady: null,
      codexIn: true,
      expected: { claude: null, chatgpt: null },
    },
    {
      claudeReady: true,
      claudeAuthKnown: false,
      claudeIn: true,
      codexReady: false,
      codexIn: true,
      expected: { claude: null, chatgpt: false },
    },
    {
      claudeReady: true,
      claudeAuthKnown: true,
      claudeIn: false,
      codexReady: true,
      codexIn: true,
      expected: { claude: false, chatgpt: true },
    },
    {
      claudeReady: false,
      claudeAuthKnown: true,
      claudeIn: true,
      codexReady: true,
      codexIn: false,
      expected: { claude: false, chatgpt: false },
    },
  ])("readiness $expected", ({ claudeReady, claudeAuthKnown, claudeIn, codexReady, codexIn, expected }) => {
    const state = {
      ...initialAppState(),
      claudeReady,
      claudeAuthKnown,
      claudeAuth: { loggedIn: claudeIn, email: null },
      codexReady,
      codexAuth: { loggedIn: codexIn, email: null },
    };
    expect(aiReadiness(state)).toEqual(expected);
  });

  it("a session is resumed only by the provider that owns it", () => {
    const ref = sessionOfReply("s-1", "gpt:o4");
    expect(ref).toEqual({ provider: "chatgpt", id: "s-1" });
    expect(sessionToResume(ref, "gpt:")).toBe("s-1");
    expect(sessionToResume(ref, "sonnet")).toBeUndefined();
    expect(sessionOfReply(null, "sonnet")).toBeNull();
  });

  it.each([
    { minutes: 10080, unit: "days", count: 7, long: true },
    { minutes: 1500, unit: "hours", count: 25, long: true },
    { minutes: 300, unit: "hours", count: 5, long: false },
    { minutes: 90, unit: "minutes", count: 90, long: false },
  ])("a window of $minutes minutes", ({ minutes, unit, count, long }) => {
    expect(usageWindow(minutes)).toEqual({ unit, count, long });
  });
});
