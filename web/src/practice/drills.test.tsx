import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { listeningContent } from "@/content";
import { CurriculumGenerated } from "@/record/catalogue";
import { forgetStudyRecord } from "@/record/studyRecord";
import { createMemoryBridge, installMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { patchAppState } from "@/shell/store/appStore";
import { focusParts } from "./focusParts";
import { ListeningScreen, missingListeningText, openingPart, startingPart } from "./listening/ListeningScreen";
import { IMPORTING_TEXT, type PracticeDraw } from "./practiceDraw";
import { drawFocusDrill } from "./study/StudyScreen";
import { commonPart, weaknessCandidates } from "./weakness/weaknessCandidates";
import { WeaknessScreen } from "./weakness/WeaknessScreen";
import { createPoolClient } from "@/content/pools";
import { createMemoryPools } from "@/content/pools/testing";

const curriculum = (focusParts: number[]) =>
  CurriculumGenerated.create({
    curriculumId: "c",
    examId: "toeic-lr",
    targetScore: 700,
    sprintCount: 1,
    focusParts,
    sprints: [],
  });

describe("drill parts", () => {
  it.each([
    ["the latest curriculum's focus parts", [curriculum([6]), curriculum([7, 5])], [7, 5]],
    ["part 5 without a curriculum", [], [5]],
  ])("the study drill takes %s", (_name, events, parts) => expect(focusParts(events)).toEqual(parts));

  // Part 7 has questions here; the pools of parts 5 and 6 are empty.
  const draw = async (part: number): Promise<PracticeDraw> =>
    part === 5 || part === 6
      ? { ok: false, message: IMPORTING_TEXT }
      : { ok: true, draw: { questions: [], cycle: null, cycleStarted: false, total: 0, fresh: 0 } as never };
  it.each([
    ["passes over listening focus parts", [4, 7, 5], { part: 7, ok: true }],
    ["passes over a reading part without questions", [6, 7], { part: 7, ok: true }],
    ["tells the leading part's failure when no reading part has questions", [4, 6, 5], { part: 6, ok: false }],
    ["leaves listening-only focus to the listening screen", [1, 4], null],
  ])("the drill %s", async (_name, parts, expected) => {
    const found = await drawFocusDrill(parts, draw);
    expect(found && { part: found.part, ok: found.drawn.ok }).toEqual(expected);
  });

  it.each([
    ["foundation", 1],
    ["starter", 2],
    ["standard", 3],
    [null, 3],
  ])("listening starts a %s course on part %d", (course, part) => expect(startingPart(course)).toBe(part));

  it.each([
    ["the course's part when it has questions", [2], [2], 2],
    ["part 3 when the course's part 1 has none", [1], [], 3],
    ["the curriculum's listening focus first", [4, 1], [1], 4],
    ["a part with downloaded questions before the built-in ones", [3], [2], 3],
  ])("listening opens on %s", async (_name, preferred, withQuestions, part) =>
    expect(await openingPart(preferred, async (candidate) => withQuestions.includes(candidate))).toBe(part),
  );
});

describe("weakness drill", () => {
  it.each([
    [[5, 7], 0],
    [[6, 6], 6],
  ])("items of parts %j are recorded as part %d", (parts, part) =>
    expect(commonPart(parts.map((p) => ({ part: p })))).toBe(part),
  );

  it("takes candidates with a skill once each, pools first, skipping a pool that cannot be read", async () => {
    const pools = createMemoryPools();
    const choices = [
      { key: "A", text: "a" },
      { key: "B", text: "b" },
    ];
    const reading = (id: string, part: number, skill?: string) => ({
      id,
      part,
      stem: "s",
      choices,
      answer: "A",
      skill,
    });
    pools.store(reading("r5", 5, "tense-voice"), false, 5);
    pools.store(reading("plain", 5), false, 5);
    pools.store(reading("r7", 7, "gist"), false, 7);
    pools.failing.load = 1; // part 5 cannot be read
    const listening = (id: string) => ({ ...reading(id, 3, "gist"), script: "heard" });
    const candidates = await weaknessCandidates({
      desktop: true,
      pools: createPoolClient(pools.invoke),
      bankListening: async (part) => (part === 3 ? [listening("dl"), listening("dup")] : []),
      builtIn: () => [{ ...listening("dup"), stem: "built-in" }, listening("b1")],
    });
    expect(candidates.map((question) => [question.id, question.stem])).toEqual([
      ["r7", "s"],
      ["dl", "s"],
      ["dup", "s"],
      ["b1", "s"],
    ]);
  });
});

describe("weakness overview", () => {
  let remove = () => {};
  beforeEach(() => {
    forgetStudyRecord();
    remove = installMemoryBridge(createMemoryBridge());
  });
  afterEach(() => {
    remove();
    forgetStudyRecord();
  });

  it("offers practice only for the skills that have questions here", async () => {
    // Without downloads only the built-in listening questions of parts 3 and 4 are here.
    render(<WeaknessScreen services={{ bankListening: async () => [] }} />);
    await screen.findByTestId("weakness-top", {}, { timeout: 30_000 });
    const practice = (part: number) =>
      [...screen.getByTestId(`weakness-part-${part}`).querySelectorAll("button")].map((button) => !button.disabled);
    expect(practice(1).length).toBeGreaterThan(0);
    expect(practice(1).every((enabled) => !enabled)).toBe(true);
    expect(practice(3)).toContain(true);
  });
});

describe("listening practice", () => {
  let remove = () => {};
  beforeEach(() => {
    forgetStudyRecord();
    remove = installMemoryBridge(createMemoryBridge());
  });
  afterEach(() => {
    remove();
    forgetStudyRecord();
  });

  it("serves built-in part 4 questions without downloads and repeats no talk within a visit while enough remain", async () => {
    // The built-in part 4 questions come in sets of one talk each; a test serves two.
    const sets = new Set(
      (await listeningContent()).flatMap((question) => (question.part === 4 ? [question.setId] : [])),
    );
    render(<ListeningScreen services={{ bankListening: async () => [] }} downloadsInBuild />);
    fireEvent.click(screen.getByTestId("listening-part-4"));
    const served: string[][] = [];
    for (let round = 0; round < Math.floor(sets.size / 2); round += 1) {
      fireEvent.click(screen.getByTestId("listening-generate"));
      await waitFor(() => expect(screen.getByTestId("listening-status")).toHaveTextContent("準備できました"));
      const ids = [
        ...screen.getByTestId("listening-questions").querySelectorAll("[data-testid^='listening-set-']"),
      ].map((element) => element.getAttribute("data-testid")!);
      served.push(ids);
      fireEvent.click(screen.getByTestId("listening-part-4"));
    }
    const all = served.flat();
    expect(all).toHaveLength(2 * Math.floor(sets.size / 2));
    expect(new Set(all).size).toBe(all.length);
  });

  it.each([
    [
      "in a build without the service",
      { downloadsInBuild: false, signedIn: true, syncing: true },
      "このビルドでは使えません",
    ],
    ["signed out", { downloadsInBuild: true, signedIn: false, syncing: false }, "サインインすると届く"],
    ["while the download runs", { downloadsInBuild: true, signedIn: true, syncing: true }, "取り込んでいます"],
    ["after it ran", { downloadsInBuild: true, signedIn: true, syncing: false }, "まだ届いていません"],
  ])("says why part 2 has no questions %s", (_name, where, said) =>
    expect(missingListeningText(2, where)).toContain(said),
  );

  it("opens a signed-out visit on a part with questions and tells the truth about part 1", async () => {
    patchAppState({ account: null });
    render(<ListeningScreen services={{ bankListening: async () => [] }} downloadsInBuild />);
    await waitFor(() => expect(screen.getByTestId("listening-part-3")).toHaveAttribute("aria-selected", "true"));
    fireEvent.click(screen.getByTestId("listening-part-1"));
    fireEvent.click(screen.getByTestId("listening-generate"));
    expect(await screen.findByTestId("listening-error")).toHaveTextContent(
      "Part 1 の問題は、サインインすると届くダウンロード問題に入っています。",
    );
  });

  it.each([
    ["an AI failure names its cause", "claude 起動失敗: not found", "Claude を使う準備ができていません"],
    ["any other failure gives the fallback", "read failed", "リスニング問題の準備に失敗しました"],
  ])("%s when preparing fails", async (_name, message, shown) => {
    render(<ListeningScreen services={{ bankListening: () => Promise.reject(new Error(message)) }} downloadsInBuild />);
    fireEvent.click(screen.getByTestId("listening-part-3"));
    fireEvent.click(screen.getByTestId("listening-generate"));
    expect(await screen.findByTestId("listening-error")).toHaveTextContent(shown);
  });
});
