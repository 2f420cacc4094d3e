// Wrongly answered questions go to review once each, however often and on however many days
// they are missed; unanswered questions never count as missed.
import type { ReviewQuestion } from "@/record/catalogue";
import { ReviewItemRecorded } from "@/record/catalogue";
import type { EventRecord } from "@/record/eventRecord";
import { newReviewItemRecorded } from "@/studyCore/reviewEvents";

/** What review keeps of a question; any other field of the caller's question is left behind. */
export interface MissableQuestion {
  id: string;
  part: number;
  stem: string;
  choices: { key: string; text: string }[];
  answer: string;
  explanation?: string | null;
  skill?: string | null;
  difficulty?: number | null;
  script?: string | null;
  audioUrl?: string | null;
  setId?: string | null;
  setNo?: number | null;
}

const CARRIED = [
  "id",
  "part",
  "stem",
  "choices",
  "answer",
  "explanation",
  "skill",
  "difficulty",
  "script",
  "audioUrl",
  "setId",
  "setNo",
] as const;

function carried(question: MissableQuestion): ReviewQuestion {
  const fields: Record<string, unknown> = {};
  for (const field of CARRIED) if (question[field] !== undefined) fields[field] = question[field];
  return fields as ReviewQuestion;
}

/** The review records to append: one per wrong answer whose question review does not hold yet. */
export function missRecords(
  events: readonly EventRecord[],
  questions: readonly MissableQuestion[],
  answers: Readonly<Record<string, string | null | undefined>>,
  source: string,
): EventRecord[] {
  const held = new Set(ReviewItemRecorded.read(events).map(({ payload }) => payload.question.id));
  const records: EventRecord[] = [];
  for (const question of questions) {
    const choice = answers[question.id];
    if (choice === undefined || choice === null || choice === question.answer || held.has(question.id)) continue;
    held.add(question.id);
    records.push(newReviewItemRecorded(carried(question), source));
  }
  return records;
}

/** Reads the study record and appends the new review records; failures are logged, never thrown. */
export async function recordMisses(
  log: { readAll(): Promise<EventRecord[]>; append(record: EventRecord): Promise<void> },
  questions: readonly MissableQuestion[],
  answers: Readonly<Record<string, string | null | undefined>>,
  source: string,
): Promise<void> {
  try {
    for (const record of missRecords(await log.readAll(), questions, answers, source)) await log.append(record);
  } catch (error) {
    console.error("復習への追加に失敗しました", error);
  }
}
