import type { EventRecord } from "../../record/eventRecord";
import { DiagnosticGraded, ReviewItemGraded, StudyTestGraded } from "../../record/catalogue";

export interface Streak {
  current: number;
  longest: number;
  activeToday: boolean;
  questionsToday: number;
  dailyGoal: number;
  goalMet: boolean;
}

/** Questions an event stands for: placement answers, test questions, one per review grading. */
export function questionsInEvent(event: EventRecord): number {
  const placement = DiagnosticGraded.parse(event);
  if (placement) return placement.answeredCount;
  const test = StudyTestGraded.parse(event);
  if (test) return test.questionCount;
  return ReviewItemGraded.matches(event) ? 1 : 0;
}

/** The UTC date (year-month-day) `days` after the given one. */
export function shiftDate(date: string, days: number): string {
  const [year, month, day] = date.split("-").map(Number);
  return new Date(Date.UTC(year, month - 1, day + days)).toISOString().slice(0, 10);
}

/** Days in a row with answered questions, counted in UTC dates up to today or yesterday. */
export function studyStreak(events: readonly EventRecord[], now: string, dailyGoal = 10): Streak {
  const perDay = new Map<string, number>();
  for (const event of events) {
    const count = questionsInEvent(event);
    if (count > 0 && typeof event.ts === "string") {
      const day = event.ts.slice(0, 10);
      perDay.set(day, (perDay.get(day) ?? 0) + count);
    }
  }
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
