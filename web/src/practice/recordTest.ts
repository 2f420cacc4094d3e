// What a graded practice test leaves in the study record, one rule per screen: the answers always,
// the test's events and the review items only the first time (the daily set is recorded once a day).
import type { ListeningQuestion, ReadingQuestion } from "@/content/schemas";
import { StudyTestGenerated, StudyTestGraded, type AnswerSurface } from "@/record/catalogue";
import { studyRecord } from "@/record/studyRecord";
import type { AuditLog } from "@/record/auditLog";
import { answerTiming } from "@/studyCore/answer/answerTiming";
import { gradeAnswers, type Grading } from "@/studyCore/answer/gradeAnswers";
import { toeicLr } from "@/studyCore/examDefinition";
import { recordAnswers } from "@/studyCore/answer/recordAnswers";
import { recordMisses } from "@/studyCore/answer/recordMisses";

export type PracticeScreen = "study" | "quick" | "listening" | "weakness" | "daily";

interface ScreenRule {
  surface: AnswerSurface;
  timing: string;
  /** Which wrongly answered questions become review items. */
  reviews(part: number): boolean;
}

export const screenRules: Record<PracticeScreen, ScreenRule> = {
  study: { surface: "study", timing: "study", reviews: () => true },
  quick: { surface: "quick", timing: "quick", reviews: () => true },
  listening: { surface: "listening", timing: "listening", reviews: (part) => part === 3 || part === 4 },
  weakness: { surface: "weakness", timing: "study", reviews: (part) => part >= 3 },
  daily: { surface: "daily", timing: "daily", reviews: (part) => part >= 3 },
};

export type PracticeQuestion = ReadingQuestion | ListeningQuestion;

export interface TestGrading {
  grading: Grading;
  /** False when the test's result could not be written. */
  saved: boolean;
}

export async function gradeAndRecord(
  screen: PracticeScreen,
  test: {
    questions: readonly PracticeQuestion[];
    answers: Readonly<Record<string, string>>;
    testId: string;
    /** Off when the result is already recorded (today's daily set graded again). */
    recordResult?: boolean;
  },
  log: AuditLog = studyRecord(),
): Promise<TestGrading> {
  const rule = screenRules[screen];
  const { questions, answers, testId, recordResult = true } = test;
  const grading = gradeAnswers(toeicLr, questions, answers);
  for (const question of questions) {
    const choice = answers[question.id];
    if (choice !== undefined) answerTiming.reportGraded(rule.timing, question, choice);
  }
  await recordAnswers(rule.surface, questions, answers);
  if (!recordResult) return { grading, saved: true };

  let saved = true;
  try {
    if (screen === "daily")
      await log.append(
        StudyTestGenerated.create({ testId, sprintId: "daily", part: 0, questionCount: questions.length }),
      );
    await log.append(
      StudyTestGraded.create({ testId, correctCount: grading.correctCount, questionCount: grading.answeredCount }),
    );
  } catch (error) {
    console.error("採点結果の保存に失敗しました", error);
    saved = false;
  }
  await recordMisses(
    log,
    questions.filter((question) => rule.reviews(question.part)),
    answers,
    "study",
  );
  return { grading, saved };
}

/** Appends the test's `study_test_generated`; a failure is logged only. */
export function recordTestGenerated(testId: string, sprintId: string, part: number, questionCount: number): void {
  void studyRecord()
    .append(StudyTestGenerated.create({ testId, sprintId, part, questionCount }))
    .catch((error: unknown) => console.error("出題の記録に失敗しました", error));
}
