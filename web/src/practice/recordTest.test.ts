// @vitest-environment jsdom
import { forgetStudyRecord, studyRecord } from "@/record/studyRecord";
import { createMemoryBridge, installMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { answerTiming } from "@/studyCore/answer/answerTiming";
import { gradeAndRecord, type PracticeScreen } from "./recordTest";

const question = (id: string, part: number) => ({
  id,
  part,
  stem: "s",
  choices: [
    { key: "A", text: "a" },
    { key: "B", text: "b" },
  ],
  answer: "A",
});

let remove = () => {};
beforeEach(() => {
  forgetStudyRecord();
  remove = installMemoryBridge(createMemoryBridge());
});
afterEach(() => {
  remove();
  forgetStudyRecord();
  vi.restoreAllMocks();
});

describe("grading a practice test", () => {
  // One right, one wrong and one unanswered question of part 2, and the same of part 5.
  const questions = [
    question("r2", 2),
    question("w2", 2),
    question("u2", 2),
    question("r5", 5),
    question("w5", 5),
    question("u5", 5),
  ];
  const answers = { r2: "A", w2: "B", r5: "A", w5: "B" };

  it.each<[PracticeScreen, string, string[], string[]]>([
    ["study", "study", ["study_test_graded"], ["w2", "w5"]],
    ["quick", "quick", ["study_test_graded"], ["w2", "w5"]],
    ["listening", "listening", ["study_test_graded"], []],
    ["weakness", "study", ["study_test_graded"], ["w5"]],
    ["daily", "daily", ["study_test_generated", "study_test_graded"], ["w5"]],
  ])(
    "%s: answered questions only, the result, and wrong answers once as review",
    async (screen, timing, tests, reviewed) => {
      const graded = vi.spyOn(answerTiming, "reportGraded");
      const first = await gradeAndRecord(screen, { questions, answers, testId: "t-1" });
      await gradeAndRecord(screen, { questions, answers, testId: "t-2" });
      expect(first).toMatchObject({ saved: true, grading: { correctCount: 2, answeredCount: 4 } });

      const events = await studyRecord().readAll();
      const answered = events.filter((event) => event.type === "study_answers_recorded");
      expect(answered).toHaveLength(2);
      expect(answered[0].payload).toMatchObject({ surface: screen });
      expect((answered[0].payload.answers as { questionId: string }[]).map((a) => a.questionId)).toEqual([
        "r2",
        "w2",
        "r5",
        "w5",
      ]);
      expect(
        events
          .filter((event) => event.type.startsWith("study_test_") && event.payload.testId === "t-1")
          .map((e) => e.type),
      ).toEqual(tests);
      expect(events.find((event) => event.type === "study_test_graded")?.payload).toMatchObject({
        correctCount: 2,
        questionCount: 4,
      });
      const review = events.filter((event) => event.type === "review_item_recorded");
      expect(review.map((event) => (event.payload.question as { id: string }).id)).toEqual(reviewed);
      expect(graded.mock.calls.map(([surface, q]) => `${surface}:${q.id}`)).toEqual(
        ["r2", "w2", "r5", "w5", "r2", "w2", "r5", "w5"].map((id) => `${timing}:${id}`),
      );
    },
  );

  it("grading today's daily set again records the answers and nothing else", async () => {
    await gradeAndRecord("daily", { questions, answers, testId: "daily-2026-12-17", recordResult: false });
    expect((await studyRecord().readAll()).map((event) => event.type)).toEqual(["study_answers_recorded"]);
  });
});
