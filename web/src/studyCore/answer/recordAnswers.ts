import { StudyAnswersRecorded, type AnswerSurface, type RecordedAnswer } from "@/record/catalogue";
import { studyRecord } from "@/record/studyRecord";

export interface AnsweredQuestion {
  id: string;
  part: number;
  answer: string;
  skill?: string | null;
  difficulty?: number | null;
}

/** Appends one answer set for the answered questions; nothing when none was answered. */
export async function recordAnswers(
  surface: AnswerSurface,
  questions: readonly AnsweredQuestion[],
  answers: Readonly<Record<string, string>>,
): Promise<void> {
  const recorded: RecordedAnswer[] = questions
    .filter((question) => answers[question.id] !== undefined)
    .map((question) => ({
      questionId: question.id,
      part: question.part,
      skill: question.skill ?? null,
      band: question.difficulty ?? null,
      correct: answers[question.id] === question.answer,
    }));
  if (recorded.length === 0) return;
  try {
    await studyRecord().append(StudyAnswersRecorded.create({ surface, answers: recorded }));
  } catch (error) {
    console.error("解答の記録に失敗しました", error);
  }
}
