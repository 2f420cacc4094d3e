import type { EventRecord } from "@/record/eventRecord";
import { EstimatedScoreComputed, PlacementCompleted, type EventType } from "@/record/catalogue";
import { readingsOf } from "./recordKinds";

export interface ScoreRange {
  low: number;
  high: number;
  mid: number;
}

export interface LearnerLevel {
  cefr: string;
  course: string;
  purpose: string | null;
  score: ScoreRange;
  focus: { area: string; skill: string | null } | null;
  source: "placement" | "legacy";
}

export type LevelOfScore = (score: number) => { cefr: string; course: string };

/** The CEFR level and course that an estimated score stands for. */
export const levelForScore: LevelOfScore = (score) =>
  score < 225
    ? { cefr: "A1", course: "foundation" }
    : score < 550
      ? { cefr: "A2", course: "starter" }
      : score < 785
        ? { cefr: "B1", course: "standard" }
        : { cefr: "B2+", course: "advanced" };

/** The matching record with the latest parsed time; on equal times the later one in the list. */
export function latestEvent<Payload>(
  events: readonly EventRecord[],
  type: EventType<Payload>,
): { record: EventRecord; payload: Payload } | null {
  let latest: { record: EventRecord; payload: Payload; time: number } | null = null;
  for (const { record, payload } of readingsOf(events, type)) {
    const time = Date.parse(record.ts);
    if (Number.isNaN(time)) continue;
    if (!latest || time >= latest.time) latest = { record, payload, time };
  }
  return latest;
}

/** From the newest placement, else from the newest score estimate; nothing before either. */
export function learnerLevel(events: readonly EventRecord[], levelOfScore: LevelOfScore): LearnerLevel | null {
  const placement = latestEvent(events, PlacementCompleted);
  if (placement) {
    const { cefr, course, purpose, score, focus } = placement.payload;
    return {
      cefr,
      course,
      purpose: purpose ?? null,
      score: { low: score.low, high: score.high, mid: score.mid },
      focus: focus ? { area: focus.area, skill: focus.skill ?? null } : null,
      source: "placement",
    };
  }
  const estimate = latestEvent(events, EstimatedScoreComputed);
  if (estimate) {
    const { low, high, mid } = estimate.payload;
    return { ...levelOfScore(mid), purpose: null, score: { low, high, mid }, focus: null, source: "legacy" };
  }
  return null;
}
