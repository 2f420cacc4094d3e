import type { EventRecord } from "@/record/eventRecord";
import { ReviewItemGraded } from "@/record/catalogue";
import { perRecord } from "@/studyCore/statistics/perRecord";
import { readingsFrom, readingsOf } from "@/studyCore/statistics/recordKinds";
import { dueAmong, reviewItems, type ReviewItem } from "./schedule";

export interface ReviewQueue {
  items: ReviewItem[];
  /** Units in the queue: a question alone, or the due questions of one listening set. */
  units: number;
  limit: number;
  doneToday: number;
  deferred: number;
  /** Not graduated items held back as too hard for the band, counted in items. */
  held: number;
}

/** Held while its difficulty is more than one step above the learner's band. */
export function isHeldForBand(question: { difficulty?: number | null }, band: number | null): boolean {
  return band !== null && typeof question.difficulty === "number" && question.difficulty > band + 1;
}

export function reviewUnitKey(question: { id: string; setId?: string | null }): string {
  return question.setId ? `set:${question.setId}` : `q:${question.id}`;
}

/** A set's unit stands where its first member stands, its members in `setNo` order. */
export function groupReviewUnits(items: readonly ReviewItem[]): ReviewItem[][] {
  const units = new Map<string, ReviewItem[]>();
  for (const item of items) {
    const key = reviewUnitKey(item.question);
    const unit = units.get(key);
    if (unit) unit.push(item);
    else units.set(key, [item]);
  }
  return [...units.values()].map((unit) =>
    unit.length > 1 ? unit.sort((a, b) => (a.question.setNo ?? 0) - (b.question.setNo ?? 0)) : unit,
  );
}

export function reviewDailyLimit(course: string | null): number {
  return course === "foundation" || course === "starter" ? 5 : 10;
}

export interface ReviewQueueOptions {
  /** Start of the local day, as an ISO instant. */
  sinceIso: string;
  nowIso: string;
  band: number | null;
  dailyLimit: number;
}

// The instant of every grading, in the order of its readings.
const gradingTimes = perRecord(
  (events) => readingsOf(events, ReviewItemGraded).map(({ record }) => Date.parse(record.ts)),
  (previous, events, from) => [
    ...previous,
    ...readingsFrom(readingsOf(events, ReviewItemGraded), from).map(({ record }) => Date.parse(record.ts)),
  ],
);

/** The day's queue: due units not held, up to the room the day's limit leaves. */
export function buildReviewQueue(events: readonly EventRecord[], options: ReviewQueueOptions): ReviewQueue {
  const items = reviewItems(events);
  const byId = new Map(items.map((item) => [item.question.id, item]));
  const since = Date.parse(options.sinceIso);

  const done = new Set<string>();
  const gradings = readingsOf(events, ReviewItemGraded);
  const times = gradingTimes(events);
  for (let i = 0; i < gradings.length; i += 1) {
    // Only gradings since the start of the day matter.
    if (!(times[i] >= since)) continue;
    const item = byId.get(gradings[i].payload.questionId);
    if (item) done.add(reviewUnitKey(item.question));
  }

  const held = items.filter((item) => !item.graduated && isHeldForBand(item.question, options.band)).length;
  const candidates = groupReviewUnits(
    dueAmong(items, options.nowIso).filter((item) => !isHeldForBand(item.question, options.band)),
  );
  const taken = candidates.slice(0, Math.max(0, options.dailyLimit - done.size));
  return {
    items: taken.flat(),
    units: taken.length,
    limit: options.dailyLimit,
    doneToday: done.size,
    deferred: candidates.length - taken.length,
    held,
  };
}
