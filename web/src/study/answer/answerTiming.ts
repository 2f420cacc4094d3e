// How long the learner takes over each question, reported to usage telemetry. Screens report each
// graded question as they grade it.
import { answerTiming as timings, type TimedQuestion } from "@/telemetry/telemetry";

export interface AnswerTiming {
  markShown(questionId: string): void;
  markChosen(questionId: string): void;
  markPlayed(questionId: string): void;
  reportGraded(surface: string, question: TimedQuestion, choice: string): void;
}

export const answerTiming: AnswerTiming = {
  markShown: (questionId) => timings.markShown(questionId),
  markChosen: (questionId) => timings.markChosen(questionId),
  markPlayed: (questionId) => timings.markPlayed(questionId),
  reportGraded: (surface, question, choice) => timings.reportGraded(surface, [question], { [question.id]: choice }),
};
