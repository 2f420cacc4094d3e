// Grading of one set of answers: per exam part and in all. A question counts as answered when a key
// was chosen for it, and as correct when that key is its answer.
import type { ExamDefinition } from "@/studyCore/examDefinition";
import { scoreBand, type ScoreBand } from "@/studyCore/scoreBand";

export interface GradedQuestion {
  id: string;
  part: number;
  answer: string;
}

export interface PartGrade {
  part: number;
  correct: number;
  total: number;
  accuracy: number;
}

export interface Grading {
  perPart: PartGrade[];
  correctCount: number;
  answeredCount: number;
  partAccuracy: Record<string, number>;
  /** The score range the share of right answers among all the questions points to. */
  band: ScoreBand;
}

export function gradeAnswers(
  exam: ExamDefinition,
  questions: readonly GradedQuestion[],
  answers: Readonly<Record<string, string | null | undefined>>,
): Grading {
  const byPart = new Map<number, PartGrade>();
  let correctCount = 0;
  let answeredCount = 0;
  for (const question of questions) {
    const grade = byPart.get(question.part) ?? { part: question.part, correct: 0, total: 0, accuracy: 0 };
    grade.total += 1;
    const choice = answers[question.id];
    if (choice !== undefined && choice !== null) {
      answeredCount += 1;
      if (choice === question.answer) {
        grade.correct += 1;
        correctCount += 1;
      }
    }
    byPart.set(question.part, grade);
  }
  const perPart = [...byPart.values()]
    .sort((a, b) => a.part - b.part)
    .map((grade) => ({ ...grade, accuracy: grade.total === 0 ? 0 : grade.correct / grade.total }));
  const partAccuracy = Object.fromEntries(perPart.map((grade) => [String(grade.part), grade.accuracy]));
  const accuracy = questions.length === 0 ? 0 : correctCount / questions.length;
  const band = scoreBand(exam, accuracy, answeredCount);
  return { perPart, correctCount, answeredCount, partAccuracy, band };
}
