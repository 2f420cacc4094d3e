import type { EventRecord } from "@/record/eventRecord";
import { DiagnosticGraded, ReviewItemGraded, StudyTestGraded } from "@/record/catalogue";
import { positionsOf, readingsOf } from "./recordKinds";

export interface Streak {
  current: number;
  longest: number;
  activeToday: boolean;
  questionsToday: number;
  dailyGoal: number;
  goalMet: boolean;
}

/** The UTC date (year-month-day) `days` after the given one. */
export function shiftDate(date: string, days: number): string {
  const [year, month, day] = date.split("-").map(Number);
  return new Date(Date.UTC(year, month - 1, day + days)).toISOString().slice(0, 10);
}

/** Days in a row with answered questions, counted in UTC dates up to today or yesterday. */
export function studyStreak(events: readonly EventRecord[], now: string, dailyGoal = 10): Streak {
  // Questions per day: placement answers, test questions, one per review grading.
  const perDay = new Map<string, number>();
  const count = (ts: unknown, questions: number) => {
    if (questions > 0 && typeof ts === "string") {
      const day = ts.slice(0, 10);
      perDay.set(day, (perDay.get(day) ?? 0) + questions);
    }
  };
  for (const { record, payload } of readingsOf(events, DiagnosticGraded)) count(record.ts, payload.answeredCount);
  for (const { record, payload } of readingsOf(events, StudyTestGraded)) count(record.ts, payload.questionCount);
  for (const position of positionsOf(events, ReviewItemGraded)) count(events[position].ts, 1);

  const today = now.slice(0, 10);
  const questionsToday = perDay.get(today) ?? 0;
  const activeToday = questionsToday > 0;

  let current = 0;
  const start = activeToday ? today : shiftDate(today, -1);
  for (let day = start; perDay.has(day); day = shiftDate(day, -1)) current += 1;

  let longest = 0;
  let run = 0;
  let previous: string | null = null;
  for (const day of [...perDay.keys()].sort()) {
    run = previous !== null && shiftDate(previous, 1) === day ? run + 1 : 1;
    longest = Math.max(longest, run);
    previous = day;
  }

  return { current, longest, activeToday, questionsToday, dailyGoal, goalMet: questionsToday >= dailyGoal };
}
