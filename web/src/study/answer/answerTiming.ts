// How long the learner takes over each question belongs to usage telemetry. Screens report to this
// seam; until telemetry takes it over, nothing is measured.
export interface AnswerTiming {
  markShown(questionId: string): void;
  markChosen(questionId: string): void;
  markPlayed(questionId: string): void;
  reportGraded(surface: string, question: { id: string; answer: string }, choice: string): void;
}

export const answerTiming: AnswerTiming = {
  markShown() {},
  markChosen() {},
  markPlayed() {},
  reportGraded() {},
};
