import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { listeningContent } from "@/content";
import { CurriculumGenerated } from "@/record/catalogue";
import { forgetStudyRecord } from "@/record/studyRecord";
import { createMemoryBridge, installMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { ListeningScreen, startingPart } from "./listening/ListeningScreen";
import { focusPart } from "./study/StudyScreen";
import { commonPart, weaknessCandidates } from "./weakness/weaknessCandidates";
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
    ["the latest curriculum's first focus part", [curriculum([6]), curriculum([7, 5])], 7],
    ["part 5 without a curriculum", [], 5],
  ])("the study drill takes %s", (_name, events, part) => expect(focusPart(events)).toBe(part));

  it.each([
    ["foundation", 1],
    ["starter", 2],
    ["standard", 3],
    [null, 3],
  ])("listening starts a %s course on part %d", (course, part) => expect(startingPart(course)).toBe(part));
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
    render(<ListeningScreen services={{ bankListening: async () => [] }} />);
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

  it("says downloaded questions are being imported when part 2 has none", async () => {
    render(<ListeningScreen services={{ bankListening: async () => [] }} />);
    fireEvent.click(screen.getByTestId("listening-part-2"));
    fireEvent.click(screen.getByTestId("listening-generate"));
    expect(await screen.findByTestId("listening-error")).toHaveTextContent("ダウンロードした問題を取り込んでいます");
  });

  it.each([
    ["an AI failure names its cause", "claude 起動失敗: not found", "Claude を使う準備ができていません"],
    ["any other failure gives the fallback", "read failed", "リスニング問題の準備に失敗しました"],
  ])("%s when preparing fails", async (_name, message, shown) => {
    render(<ListeningScreen services={{ bankListening: () => Promise.reject(new Error(message)) }} />);
    fireEvent.click(screen.getByTestId("listening-part-3"));
    fireEvent.click(screen.getByTestId("listening-generate"));
    expect(await screen.findByTestId("listening-error")).toHaveTextContent(shown);
  });
});
