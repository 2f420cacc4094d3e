// A question pool of 10,000 questions for benchmarks, 2,500 of them marked as used. Its part is one
// the application never uses, so in the real window the measured rows stay apart from the learner's.
import type { QuestionPool, ReadingQuestion } from "../src/content/schemas";

export const BENCH_PART = 99;

function question(n: number): ReadingQuestion {
  return {
    id: `bench-${n.toString(36).padStart(5, "0")}`,
    part: BENCH_PART,
    stem: `The quarterly figures for region ${n} were ------- than the board had expected, so the meeting was moved.`,
    choices: [
      { key: "A", text: "high" },
      { key: "B", text: "higher" },
      { key: "C", text: "highest" },
      { key: "D", text: "highly" },
    ],
    answer: "B",
    explanation: "than があるので比較級です。文の意味からも「予想より高い」が自然です。",
    difficulty: (n % 4) + 1,
    skill: "comparison",
  };
}

export function generatePool(): QuestionPool {
  return {
    examId: "toeic-lr",
    part: BENCH_PART,
    questions: Array.from({ length: 10_000 }, (_, n) => question(n)),
    usedIds: Array.from({ length: 2_500 }, (_, n) => question(n * 4).id),
  };
}
