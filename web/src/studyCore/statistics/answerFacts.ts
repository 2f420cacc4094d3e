import type { EventRecord } from "@/record/eventRecord";
import { StudyAnswersRecorded } from "@/record/catalogue";
import { perRecord } from "./perRecord";
import { readingsFrom, readingsOf, type Reading } from "./recordKinds";

/** One graded answer; later facts are more recent. */
export interface AnswerFact {
  questionId: string;
  part: number;
  skill: string | null;
  band: number | null;
  correct: boolean;
  ts: string;
}

type AnswersPayload = NonNullable<ReturnType<typeof StudyAnswersRecorded.parse>>;

function addFacts(facts: AnswerFact[], readings: readonly Reading<AnswersPayload>[]): AnswerFact[] {
  for (const { record, payload } of readings) {
    for (const answer of payload.answers) {
      if (typeof answer !== "object" || answer === null) continue;
      const { questionId, part, skill, band, correct } = answer as Record<string, unknown>;
      if (typeof questionId !== "string" || typeof part !== "number" || typeof correct !== "boolean") continue;
      facts.push({
        questionId,
        part,
        skill: typeof skill === "string" ? skill : null,
        band: typeof band === "number" ? band : null,
        correct,
        ts: record.ts,
      });
    }
  }
  return facts;
}

/** Facts of every answer set, in record order; a malformed answer is dropped on its own. */
export const answerFacts: (events: readonly EventRecord[]) => readonly AnswerFact[] = perRecord(
  (events) => addFacts([], readingsOf(events, StudyAnswersRecorded)),
  (previous, events, from) => addFacts(previous.slice(), readingsFrom(readingsOf(events, StudyAnswersRecorded), from)),
);
