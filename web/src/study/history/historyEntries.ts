import { z } from "zod";
import {
  CurriculumGenerated,
  DiagnosticResultRecorded,
  GoalSet,
  SprintRetrospectiveRecorded,
  type EventType,
} from "@/record/catalogue";
import type { EventRecord } from "@/record/eventRecord";
import { partAccuracyEntries, type PartAccuracy } from "@/studyCore/statistics/progressSummary";

// Each entry is checked on its own: a malformed payload drops that entry, never the screen.
const DiagnosticEntry = z.object({
  diagnosticId: z.string(),
  band: z.object({ low: z.number(), high: z.number(), mid: z.number() }),
  partAccuracy: z.record(z.string(), z.number()),
  correctCount: z.number(),
  answeredCount: z.number(),
  questions: z.array(
    z.object({
      part: z.number(),
      stem: z.string(),
      choices: z.array(z.object({ key: z.string(), text: z.string() })),
      answer: z.string(),
      userChoice: z.string().nullable(),
      correct: z.boolean(),
      explanation: z.string().nullish(),
    }),
  ),
});

const RetrospectiveEntry = z.object({ sprintId: z.string(), keep: z.string(), problem: z.string(), try: z.string() });
const GoalEntry = z.object({ targetScore: z.number(), deadline: z.string() });
const CurriculumEntry = z.object({
  curriculumId: z.string(),
  targetScore: z.number(),
  focusParts: z.array(z.number()),
  sprintCount: z.number(),
  sprints: z
    .array(
      z.object({
        focusPart: z.number(),
        goal: z.string(),
        tasks: z.array(z.object({ label: z.string() })).optional(),
      }),
    )
    .optional(),
});

export type DiagnosticHistoryEntry = Omit<z.infer<typeof DiagnosticEntry>, "partAccuracy"> & {
  ts: string;
  partAccuracy: PartAccuracy[];
};
export type RetrospectiveHistoryEntry = z.infer<typeof RetrospectiveEntry> & { ts: string };
export type GoalHistoryEntry = z.infer<typeof GoalEntry> & { ts: string };
export interface CurriculumHistoryEntry {
  ts: string;
  curriculumId: string;
  targetScore: number;
  focusParts: number[];
  sprintCount: number;
  sprints: Array<{ focusPart: number; goal: string; taskLabels: string[] }>;
}

/** The valid entries of one kind, newest first. */
function newestFirst<Schema extends z.ZodType, Entry>(
  events: readonly EventRecord[],
  type: EventType<Record<string, unknown>>,
  schema: Schema,
  toEntry: (payload: z.infer<Schema>, ts: string) => Entry,
): Entry[] {
  const entries: Entry[] = [];
  for (const event of events) {
    if (!type.matches(event)) continue;
    const parsed = schema.safeParse(event.payload);
    if (parsed.success) entries.push(toEntry(parsed.data, event.ts));
  }
  return entries.reverse();
}

export const diagnosticHistory = (events: readonly EventRecord[]): DiagnosticHistoryEntry[] =>
  newestFirst(events, DiagnosticResultRecorded, DiagnosticEntry, (payload, ts) => ({
    ...payload,
    ts,
    partAccuracy: partAccuracyEntries(payload.partAccuracy),
  }));

export const retrospectiveHistory = (events: readonly EventRecord[]): RetrospectiveHistoryEntry[] =>
  newestFirst(events, SprintRetrospectiveRecorded, RetrospectiveEntry, (payload, ts) => ({ ...payload, ts }));

export const goalHistory = (events: readonly EventRecord[]): GoalHistoryEntry[] =>
  newestFirst(events, GoalSet, GoalEntry, (payload, ts) => ({ ...payload, ts }));

export const curriculumHistory = (events: readonly EventRecord[]): CurriculumHistoryEntry[] =>
  newestFirst(events, CurriculumGenerated, CurriculumEntry, (payload, ts) => ({
    ts,
    curriculumId: payload.curriculumId,
    targetScore: payload.targetScore,
    focusParts: payload.focusParts,
    sprintCount: payload.sprintCount,
    sprints: (payload.sprints ?? []).map((sprint) => ({
      focusPart: sprint.focusPart,
      goal: sprint.goal,
      taskLabels: (sprint.tasks ?? []).map((task) => task.label),
    })),
  }));
