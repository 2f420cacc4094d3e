import { toeicLr } from "@/studyCore/examDefinition";
import { scoreBand } from "@/studyCore/scoreBand";
import { gradeAnswers } from "./gradeAnswers";
import { missRecords } from "./recordMisses";

const question = (id: string, part = 5) => ({
  id,
  part,
  stem: `stem ${id}`,
  choices: [
    { key: "A", text: "a" },
    { key: "B", text: "b" },
  ],
  answer: "A",
  skill: "verb-form",
  ignored: "not carried",
});

describe("recording answers", () => {
  it("sends each wrong answer to review once, across sittings, and never an unanswered question", () => {
    const questions = [question("right"), question("wrong"), question("skipped"), question("dontknow")];
    const answers = { right: "A", wrong: "B", dontknow: null };
    const first = missRecords([], questions, answers, "study");
    expect(first.map((record) => record.payload.question)).toEqual([
      { id: "wrong", part: 5, stem: "stem wrong", choices: question("x").choices, answer: "A", skill: "verb-form" },
    ]);
    expect(first[0].payload.source).toBe("study");
    // Missed again on another day: already held by review.
    expect(missRecords(first, questions, answers, "daily")).toEqual([]);
  });

  it("grades per part, counting only answers with a choice, and bands the share right of all questions", () => {
    const questions = [question("a", 5), question("b", 5), question("c", 7)];
    expect(gradeAnswers(toeicLr, questions, { a: "A", b: "B", c: null })).toEqual({
      perPart: [
        { part: 5, correct: 1, total: 2, accuracy: 0.5 },
        { part: 7, correct: 0, total: 1, accuracy: 0 },
      ],
      correctCount: 1,
      answeredCount: 2,
      partAccuracy: { "5": 0.5, "7": 0 },
      band: scoreBand(toeicLr, 1 / 3, 2),
    });
    expect(gradeAnswers(toeicLr, [], {}).band).toEqual(scoreBand(toeicLr, 0, 0));
  });
});
