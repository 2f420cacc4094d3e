import type { EventRecord } from "@/record/eventRecord";
import { DAY_MS } from "@/shell/clock/timeText";
import { ReviewItemGraded, ReviewItemRecorded, type ReviewQuestion } from "@/record/catalogue";
import { inRecordOrder, positionsOf } from "@/study/statistics/recordKinds";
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
  // Due times are written once per item at the end, not at every grading of a long record.
  const items = new Map<
    string,
    { question: ReviewQuestion; box: number; reviews: number; lastAt: string; lastTime: number }
  >();
  const positions = inRecordOrder(
    positionsOf(events, ReviewItemRecorded),
    positionsOf(events, ReviewItemGraded),
    (at) => at,
  );
  for (const position of positions) {
    const event = events[position];
    if (ReviewItemRecorded.matches(event)) {
      // Only a question's first recording counts; a later one is not worth validating.
      const id = (event.payload?.question as { id?: unknown } | undefined)?.id;
      if (typeof id === "string" && items.has(id)) continue;
    }
    // A ts that names no instant can schedule nothing; it must not take the whole queue down.
    const time = Date.parse(event.ts);
    if (Number.isNaN(time)) continue;
    const recorded = ReviewItemRecorded.parse(event);
    if (recorded) {
      const { question } = recorded;
      if (isBankReference(question)) continue;
      items.set(question.id, { question, box: 0, reviews: 0, lastAt: event.ts, lastTime: time });
      continue;
    }
    const graded = ReviewItemGraded.parse(event);
    const item = graded && items.get(graded.questionId);
    if (!graded || !item) continue;
    // A grading merged from another machine may follow graduation; the box stops at graduation.
    item.box = graded.correct ? Math.min(item.box + 1, GRADUATED_BOX) : 0;
    item.reviews += 1;
    item.lastAt = event.ts;
    item.lastTime = time;
  }
  return Array.from(items.values(), ({ question, box, reviews, lastAt, lastTime }) => ({
    question,
    box,
    reviews,
    lastAt,
    dueAt: dueAfter(lastTime, box),
    graduated: box >= GRADUATED_BOX,
  }));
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
