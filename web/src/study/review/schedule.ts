import type { EventRecord } from "@/record/eventRecord";
import { DAY_MS } from "@/shell/clock/timeText";
import { ReviewItemGraded, ReviewItemRecorded, type BankReference, type ReviewQuestion } from "@/record/catalogue";
import { perRecord } from "@/studyCore/statistics/perRecord";
import { inRecordOrder, readingsFrom, readingsOf } from "@/studyCore/statistics/recordKinds";
import { isBankReference } from "@/studyCore/reviewEvents";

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

interface ItemState {
  question: ReviewQuestion;
  box: number;
  reviews: number;
  lastAt: string;
  lastTime: number;
}

/** The items after the recordings and gradings at or after `from`; `items` is changed in place. */
function scheduleItems(
  items: Map<string, ItemState>,
  events: readonly EventRecord[],
  from: number,
): Map<string, ItemState> {
  const recordings = readingsFrom(readingsOf(events, ReviewItemRecorded), from);
  const gradings = readingsFrom(readingsOf(events, ReviewItemGraded), from);
  // Records whose payload fails its schema count for nothing, so only the parsed ones are walked.
  const readings = inRecordOrder<{
    position: number;
    recorded?: ReviewQuestion | BankReference;
    graded?: { questionId: string; correct: boolean };
  }>(
    recordings.map(({ payload, position }) => ({ position, recorded: payload.question })),
    gradings.map(({ payload, position }) => ({ position, graded: payload })),
    (reading) => reading.position,
  );
  for (const { position, recorded, graded } of readings) {
    const event = events[position];
    // Only a question's first recording counts.
    if (recorded && items.has(recorded.id)) continue;
    // A ts that names no instant can schedule nothing; it must not take the whole queue down.
    const time = Date.parse(event.ts);
    if (Number.isNaN(time)) continue;
    if (recorded) {
      if (isBankReference(recorded)) continue;
      items.set(recorded.id, { question: recorded, box: 0, reviews: 0, lastAt: event.ts, lastTime: time });
      continue;
    }
    const item = graded && items.get(graded.questionId);
    if (!graded || !item) continue;
    // A grading merged from another machine may follow graduation; the box stops at graduation.
    // A fresh state, as the one replaced may still belong to a shorter record.
    items.set(graded.questionId, {
      ...item,
      box: graded.correct ? Math.min(item.box + 1, GRADUATED_BOX) : 0,
      reviews: item.reviews + 1,
      lastAt: event.ts,
      lastTime: time,
    });
  }
  return items;
}

// The items of the whole record, carried over the appended records only.
const itemStates = perRecord(
  (events) => scheduleItems(new Map(), events, 0),
  (previous, events, from) => scheduleItems(new Map(previous), events, from),
);

// Due times are written once per item state, not at every read of a long record.
const itemOfState = new WeakMap<ItemState, ReviewItem>();
const itemsOfStates = new WeakMap<Map<string, ItemState>, ReviewItem[]>();

function itemOf(state: ItemState): ReviewItem {
  let item = itemOfState.get(state);
  if (!item) {
    const { question, box, reviews, lastAt, lastTime } = state;
    item = { question, box, reviews, lastAt, dueAt: dueAfter(lastTime, box), graduated: box >= GRADUATED_BOX };
    itemOfState.set(state, item);
  }
  return item;
}

/** One item per recorded question id, in order of first recording, moved along by each grading. */
export function reviewItems(events: readonly EventRecord[]): ReviewItem[] {
  const states = itemStates(events);
  let items = itemsOfStates.get(states);
  if (!items) itemsOfStates.set(states, (items = Array.from(states.values(), itemOf)));
  return items.slice();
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
