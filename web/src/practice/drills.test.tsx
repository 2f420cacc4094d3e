import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { listeningContent } from "@/content";
import { CurriculumGenerated } from "@/record/catalogue";
import { forgetStudyRecord } from "@/record/studyRecord";
import { createMemoryBridge, installMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { ListeningScreen, startingPart } from "./listening/ListeningScreen";
import { focusPart } from "./study/StudyScreen";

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
    const sets = new Set(listeningContent().flatMap((question) => (question.part === 4 ? [question.setId] : [])));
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
});
