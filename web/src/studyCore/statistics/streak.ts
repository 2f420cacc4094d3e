import type { EventRecord } from "@/record/eventRecord";
import { DiagnosticGraded, ReviewItemGraded, StudyTestGraded } from "@/record/catalogue";
import { perRecord } from "./perRecord";
import { positionsOf, readingsFrom, readingsOf } from "./recordKinds";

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

/** Adds the questions of records at or after `from` to `perDay`, changing it. */
function countQuestions(
  perDay: Map<string, number>,
  events: readonly EventRecord[],
  from: number,
): Map<string, number> {
  // Questions per day: placement answers, test questions, one per review grading.
  const count = (ts: unknown, questions: number) => {
    if (questions > 0 && typeof ts === "string") {
      const day = ts.slice(0, 10);
      perDay.set(day, (perDay.get(day) ?? 0) + questions);
    }
  };
  for (const { record, payload } of readingsFrom(readingsOf(events, DiagnosticGraded), from)) {
    count(record.ts, payload.answeredCount);
  }
  for (const { record, payload } of readingsFrom(readingsOf(events, StudyTestGraded), from)) {
    count(record.ts, payload.questionCount);
  }
  const graded = positionsOf(events, ReviewItemGraded);
  let index = graded.length;
  while (index > 0 && graded[index - 1] >= from) index -= 1;
  for (; index < graded.length; index += 1) count(events[graded[index]].ts, 1);
  return perDay;
}

interface Runs {
  longest: number;
  /** The latest day and the run that ends on it. */
  lastDay: string | null;
  run: number;
}

/** `runs` carried over `days` in ascending order, all after its last day. */
function addRuns(runs: Runs, days: readonly string[]): Runs {
  let { longest, lastDay, run } = runs;
  for (const day of days) {
    run = lastDay !== null && shiftDate(lastDay, 1) === day ? run + 1 : 1;
    longest = Math.max(longest, run);
    lastDay = day;
  }
  return { longest, lastDay, run };
}

const noRuns: Runs = { longest: 0, lastDay: null, run: 0 };

interface StudyDays extends Runs {
  perDay: Map<string, number>;
  /** The last streak asked of these days, as the same question is asked by every screen. */
  last?: { now: string; dailyGoal: number; streak: Streak };
}

const studyDays = perRecord<StudyDays>(
  (events) => {
    const perDay = countQuestions(new Map(), events, 0);
    return { perDay, ...addRuns(noRuns, [...perDay.keys()].sort()) };
  },
  (previous, events, from) => {
    const perDay = countQuestions(new Map(previous.perDay), events, from);
    const added = [...perDay.keys()].filter((day) => !previous.perDay.has(day)).sort();
    // Days after every known one continue the runs; an earlier day can join two runs, so all are counted again.
    const runs =
      previous.lastDay === null || added.every((day) => day > (previous.lastDay as string))
        ? addRuns(previous, added)
        : addRuns(noRuns, [...perDay.keys()].sort());
    return { perDay, ...runs };
  },
);

/** Days in a row with answered questions, counted in UTC dates up to today or yesterday. */
export function studyStreak(events: readonly EventRecord[], now: string, dailyGoal = 10): Streak {
  const days = studyDays(events);
  const today = now.slice(0, 10);
  const last = days.last;
  if (last && last.now.slice(0, 10) === today && last.dailyGoal === dailyGoal) return { ...last.streak };
  const { perDay, longest } = days;
  const questionsToday = perDay.get(today) ?? 0;
  const activeToday = questionsToday > 0;

  let current = 0;
  const start = activeToday ? today : shiftDate(today, -1);
  for (let day = start; perDay.has(day); day = shiftDate(day, -1)) current += 1;

  const streak = { current, longest, activeToday, questionsToday, dailyGoal, goalMet: questionsToday >= dailyGoal };
  days.last = { now, dailyGoal, streak };
  return { ...streak };
}
