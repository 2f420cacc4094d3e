import type { EventRecord } from "@/record/eventRecord";
import { ReviewItemRecorded, type ReviewQuestion } from "@/record/catalogue";
import { hasSound, isBankReference } from "@/studyCore/reviewEvents";

export type QuestionLookup = (id: string, part: number) => ReviewQuestion | null;

/**
 * Bank references get their bodies back, listening questions without sound get a version
 * with sound or are dropped. Nothing is written back: the same questions drop at every load.
 */
export function rehydrateReviewEvents(
  events: readonly EventRecord[],
  lookup: QuestionLookup,
  { listeningParts }: { listeningParts: readonly number[] },
): { events: EventRecord[]; droppedIds: string[] } {
  const result: EventRecord[] = [];
  const dropped = new Set<string>();
  for (const event of events) {
    const recorded = ReviewItemRecorded.parse(event);
    if (!recorded) {
      result.push(event);
      continue;
    }
    const { question } = recorded;
    const withQuestion = (found: ReviewQuestion) => ({ ...event, payload: { ...event.payload, question: found } });
    if (isBankReference(question)) {
      const found = lookup(question.id, question.part);
      result.push(found ? withQuestion(found) : event);
    } else if (!listeningParts.includes(question.part) || hasSound(question)) {
      result.push(event);
    } else {
      const found = lookup(question.id, question.part);
      if (found && hasSound(found)) result.push(withQuestion(found));
      else dropped.add(question.id);
    }
  }
  return { events: result, droppedIds: [...dropped] };
}
