import type { EventRecord } from "../../record/eventRecord";
import { DAY_MS } from "../../record/timeText";
import { ReviewItemGraded, ReviewItemRecorded, type ReviewQuestion } from "../../record/catalogue";
import { isBankReference } from "./reviewEvents";

/** Days until due by Leitner box; an item graduates when its box reaches the table's length. */
export const reviewIntervalDays = [0, 1, 3, 7, 16] as const;
const GRADUATED_BOX = reviewIntervalDays.length;

export interface ReviewItem {
  question: ReviewQuestion;
  box: number;
  reviews: number;
  lastAt: string;
  /** ISO UTC with milliseconds, so due times compare as texts. */
  dueAt: string;
  graduated: boolean;
}

function dueAfter(time: number, box: number): string {
  const days = reviewIntervalDays[Math.min(box, reviewIntervalDays.length - 1)];
  return new Date(time + days * DAY_MS).toISOString();
}

/** One item per recorded question id, in order of first recording, moved along by each grading. */
export function reviewItems(events: readonly EventRecord[]): ReviewItem[] {
  const items = new Map<string, ReviewItem>();
  for (const event of events) {
    if (event.context !== "review") continue;
    // A ts that names no instant can schedule nothing; it must not take the whole queue down.
    const time = Date.parse(event.ts);
    if (Number.isNaN(time)) continue;
    const recorded = ReviewItemRecorded.parse(event);
    if (recorded) {
      const { question } = recorded;
      if (isBankReference(question) || items.has(question.id)) continue;
      items.set(question.id, { question, box: 0, reviews: 0, lastAt: event.ts, dueAt: dueAfter(time, 0), graduated: false });
      continue;
    }
    const graded = ReviewItemGraded.parse(event);
    const item = graded && items.get(graded.questionId);
    if (!graded || !item) continue;
    const box = graded.correct ? item.box + 1 : 0;
    items.set(graded.questionId, {
      question: item.question,
      box,
      reviews: item.reviews + 1,
      lastAt: event.ts,
      dueAt: dueAfter(time, box),
      graduated: box >= GRADUATED_BOX,
    });
  }
  return [...items.values()];
}

/** Items not graduated and due at `nowIso`, earliest due first (stable on ties). */
export function dueReviewItems(events: readonly EventRecord[], nowIso: string): ReviewItem[] {
  return dueAmong(reviewItems(events), nowIso);
}

export function dueAmong(items: readonly ReviewItem[], nowIso: string): ReviewItem[] {
  return items
    .filter((item) => !item.graduated && item.dueAt <= nowIso)
    .sort((a, b) => (a.dueAt < b.dueAt ? -1 : a.dueAt > b.dueAt ? 1 : 0));
}
