import { clock } from "@/shell/clock/clock";
import { initialAppState, type AppState } from "@/shell/store/appState";
import { createDataFiles } from "@/shell/files/dataFiles";
import { createMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { preferencesIntoState, preferencesOf } from "./preferences";
import { createPreferencesFile, preferencesPath } from "./preferencesFile";

const fixedClock = { ...clock, now: () => Date.UTC(2026, 2, 1, 9, 30, 0), sleep: async () => {} };
const keptCopy = ".quill/preferences.kept-20260301T093000Z.json";

function memoryFiles(initial: Record<string, string> = {}) {
  const bridge = createMemoryBridge(initial);
  const writes = () =>
    bridge.calls.filter((call) => call.command === "quill_fs_write_text").map((call) => call.args.path);
  return { ...bridge, client: createDataFiles(bridge.invoke), writes };
}

async function loadInto(text: string | undefined) {
  const memory = memoryFiles(text === undefined ? {} : { [preferencesPath]: text });
  const file = createPreferencesFile(memory.client, fixedClock);
  const loaded = await file.load();
  return { memory, file, loaded, state: preferencesIntoState(initialAppState(), loaded) };
}

test("a saved state loads back unchanged, written in the fixed field order", async () => {
  const state: AppState = {
    ...initialAppState(),
    model: "gpt:o3-mini",
    mainAi: "chatgpt",
    modelProfiles: { claude: { model: "opus" }, chatgpt: { model: "gpt:o3-mini" } },
    aiExplicit: true,
    effort: "high",
    locale: "ko",
    persona: "urania",
    personaPicked: true,
    theme: "dark",
    sidebarWidth: 312,
    telemetry: false,
    announcementsRead: ["a1", "a2"],
    introducedVersion: "1.4.0",
  };
  const memory = memoryFiles();
  const file = createPreferencesFile(memory.client, fixedClock);
  await file.save(preferencesOf(state));

  const text = memory.files.get(preferencesPath)!;
  expect(Object.keys(JSON.parse(text))).toEqual([
    "model",
    "mainAi",
    "modelProfiles",
    "aiExplicit",
    "effort",
    "locale",
    "persona",
    "personaPicked",
    "theme",
    "sidebarWidth",
    "telemetry",
    "announcementsRead",
    "introducedVersion",
  ]);
  expect(text).toBe(JSON.stringify(JSON.parse(text), null, 2));
  expect(preferencesIntoState(initialAppState(), await file.load())).toEqual(state);
});

test("default values that mean nothing are left out of the file", () => {
  const written = preferencesOf(initialAppState());
  expect(written).not.toHaveProperty("aiExplicit");
  expect(written).not.toHaveProperty("effort");
  expect(written).not.toHaveProperty("sidebarWidth");
  expect(written).not.toHaveProperty("introducedVersion");
  expect(written.mainAi).toBeNull();
});

const learner = { persona: "thalia", theme: "dark", locale: "ko", telemetry: false };

describe.each([
  {
    name: "no file: defaults, telemetry on",
    text: undefined,
    expected: { persona: "clio", theme: "light", locale: "ja", telemetry: true },
  },
  {
    name: "one width out of range is clamped, the rest stays",
    text: JSON.stringify({ ...learner, sidebarWidth: 1000 }),
    expected: { ...learner, sidebarWidth: 420 },
  },
  {
    name: "a fractional width falls back alone",
    text: JSON.stringify({ ...learner, sidebarWidth: 250.5 }),
    expected: { ...learner, sidebarWidth: 200 },
  },
  {
    name: "an unknown theme and a null effort fall back alone",
    text: JSON.stringify({ ...learner, theme: "blue", effort: null, introducedVersion: null }),
    expected: { ...learner, theme: "light", effort: null, introducedVersion: null },
  },
  {
    name: "a telemetry switch that cannot be read is off",
    text: JSON.stringify({ ...learner, telemetry: "yes" }),
    expected: { ...learner, telemetry: false },
  },
  {
    name: "unknown keys are ignored",
    text: JSON.stringify({ ...learner, colour: "teal" }),
    expected: learner,
  },
  {
    name: "an unknown persona becomes clio",
    text: JSON.stringify({ ...learner, persona: "erato" }),
    expected: { ...learner, persona: "clio" },
  },
  {
    name: "a file that is one code fence around the object",
    text: "```json\n" + JSON.stringify(learner) + "\n```",
    expected: learner,
  },
  {
    name: "not JSON: defaults, telemetry off",
    text: '{"persona": "thalia",',
    expected: { persona: "clio", theme: "light", telemetry: false },
  },
  {
    name: "JSON that is not an object: defaults, telemetry off",
    text: "[1, 2]",
    expected: { persona: "clio", telemetry: false },
  },
])("loading $name", ({ text, expected }) => {
  test("gives the expected state", async () => {
    const { state } = await loadInto(text);
    expect(state).toMatchObject(expected);
  });
});

describe.each([
  { stored: { model: "claude-haiku-3" }, model: "haiku", mainAi: null },
  { stored: { model: "gpt:o3-mini" }, model: "gpt:o3-mini", mainAi: "chatgpt" },
  // ChatGPT with the model Codex picks itself.
  { stored: { model: "gpt:" }, model: "gpt:", mainAi: "chatgpt" },
  { stored: { model: "gpt-5.6-luna" }, model: "sonnet", mainAi: null },
  { stored: { model: "GPT:x" }, model: "sonnet", mainAi: null },
  { stored: { model: "" }, model: "sonnet", mainAi: null },
  { stored: { model: "opus", mainAi: "gemini" }, model: "opus", mainAi: "claude" },
  { stored: { model: "claude-opus-4", mainAi: "gemini" }, model: "opus", mainAi: null },
  { stored: { model: "opus", mainAi: null }, model: "opus", mainAi: null },
])("stored AI choice $stored", ({ stored, model, mainAi }) => {
  test(`loads as ${model} with main AI ${mainAi}`, async () => {
    const { state } = await loadInto(
      JSON.stringify({ ...stored, modelProfiles: { claude: { model: "fable" }, chatgpt: { model: "o3" } } }),
    );
    expect(state.model).toBe(model);
    expect(state.mainAi).toBe(mainAi);
    expect(state.modelProfiles.claude.model).toBe(model.startsWith("gpt:") ? "fable" : model);
    expect(state.modelProfiles.chatgpt.model).toBe(model.startsWith("gpt:") ? model : undefined);
  });
});

describe("saving over a file that could not be used", () => {
  test("a damaged file is kept aside once before it is replaced", async () => {
    const damaged = '{"persona": "thalia",';
    const { memory, file } = await loadInto(damaged);
    await file.save(preferencesOf(initialAppState()));
    await file.save(preferencesOf(initialAppState()));
    expect(memory.files.get(keptCopy)).toBe(damaged);
    expect(memory.writes()).toEqual([keptCopy, preferencesPath, preferencesPath]);
  });

  test("a read that fails once at start-up is tried again", async () => {
    const memory = memoryFiles({ [preferencesPath]: JSON.stringify(learner) });
    memory.unreadable.add(preferencesPath);
    const recovering = { ...fixedClock, sleep: async () => void memory.unreadable.delete(preferencesPath) };
    const loaded = await createPreferencesFile(memory.client, recovering).load();
    expect(loaded.file).toBe("read");
    expect(preferencesIntoState(initialAppState(), loaded)).toMatchObject(learner);
  });

  test("a file that cannot be opened is never written over while it still fails", async () => {
    const memory = memoryFiles({ [preferencesPath]: JSON.stringify(learner) });
    memory.denied.add(preferencesPath);
    const file = createPreferencesFile(memory.client, fixedClock);
    const loaded = await file.load();
    expect(loaded.file).toBe("unreadable");
    expect(preferencesIntoState(initialAppState(), loaded).telemetry).toBe(false);

    await file.save(preferencesOf(initialAppState()));
    expect(memory.writes()).toEqual([]);
    expect(memory.files.has(keptCopy)).toBe(false);

    memory.denied.delete(preferencesPath);
    await file.save(preferencesOf(initialAppState()));
    expect(memory.files.get(keptCopy)).toBe(JSON.stringify(learner));
    expect(memory.files.get(preferencesPath)).toBe(JSON.stringify(preferencesOf(initialAppState()), null, 2));
  });

  test("a file that is not UTF-8 is kept aside as its bytes, and the new choice survives a restart", async () => {
    const memory = memoryFiles({ [preferencesPath]: '{"theme":"\uFFFD"}' });
    memory.unreadable.add(preferencesPath);
    const file = createPreferencesFile(memory.client, fixedClock);
    expect((await file.load()).file).toBe("unreadable");

    await file.save(preferencesOf({ ...initialAppState(), theme: "dark" }));
    const copies = memory.calls.filter((call) => call.command === "quill_fs_copy_file").map((call) => call.args);
    expect(copies).toEqual([{ path: preferencesPath, target: keptCopy }]);
    expect(memory.writes()).toEqual([preferencesPath]);

    memory.unreadable.delete(preferencesPath);
    const restarted = await createPreferencesFile(memory.client, fixedClock).load();
    expect(restarted.file).toBe("read");
    expect(preferencesIntoState(initialAppState(), restarted).theme).toBe("dark");
  });

  test("a readable file is replaced directly, unknown keys and all", async () => {
    const { memory, file, state } = await loadInto(JSON.stringify({ ...learner, colour: "teal" }));
    await file.save(preferencesOf(state));
    expect(memory.writes()).toEqual([preferencesPath]);
    expect(JSON.parse(memory.files.get(preferencesPath)!)).not.toHaveProperty("colour");
  });
});
