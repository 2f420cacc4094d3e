// How long the learner takes over each question. Screens mark each question and report it as they
// grade it; usage telemetry, which lives above the study core, takes the reports once it is loaded.

/** A question as the answer timing needs it; screens pass their own question objects. */
interface TimedQuestion {
  id: string;
  answer: string;
  part?: unknown;
  explanation?: unknown;
}

/** What keeps the timings: usage telemetry. */
export interface AnswerTimingSink {
  markShown(questionId: string): void;
  markChosen(questionId: string): void;
  markPlayed(questionId: string): void;
  /** Reports each answered question and forgets the timings of all of them. */
  reportGraded(surface: string, questions: readonly TimedQuestion[], answers: Readonly<Record<string, string>>): void;
}

interface AnswerTiming {
  markShown(questionId: string): void;
  markChosen(questionId: string): void;
  markPlayed(questionId: string): void;
  reportGraded(surface: string, question: TimedQuestion, choice: string): void;
}

let sink: AnswerTimingSink | null = null;

/** Hands every later mark and report to `target`; until then they are dropped. */
export function reportAnswerTimingTo(target: AnswerTimingSink): void {
  sink = target;
}

export const answerTiming: AnswerTiming = {
  markShown: (questionId) => sink?.markShown(questionId),
  markChosen: (questionId) => sink?.markChosen(questionId),
  markPlayed: (questionId) => sink?.markPlayed(questionId),
  reportGraded: (surface, question, choice) => sink?.reportGraded(surface, [question], { [question.id]: choice }),
};
