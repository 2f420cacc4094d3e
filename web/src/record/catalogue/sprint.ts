import { z } from "zod";
import { defineEventType } from "./defineEventType";

export const SprintPlanned = defineEventType(
  "sprint",
  "sprint_planned",
  z.looseObject({
    sprintId: z.string(),
    curriculumId: z.string(),
    startDate: z.string(),
    endDate: z.string(),
    lengthWeeks: z.number(),
    backlogIndex: z.number(),
  }),
);

/** `metric`: "part{n}-accuracy" for a part, "skill:{part}:{id}" for a skill. */
export const SprintGoalSet = defineEventType(
  "sprint",
  "sprint_goal_set",
  z.looseObject({ sprintId: z.string(), metric: z.string(), baseline: z.number(), target: z.number() }),
);

export const SprintProgressRecorded = defineEventType(
  "sprint",
  "sprint_progress_recorded",
  z.looseObject({ sprintId: z.string(), metric: z.string(), current: z.number() }),
);

export const SprintReviewed = defineEventType(
  "sprint",
  "sprint_reviewed",
  z.looseObject({
    sprintId: z.string(),
    goalsMet: z.array(
      z.looseObject({ metric: z.string(), target: z.number(), achieved: z.number(), met: z.boolean() }),
    ),
  }),
);

export const SprintRetrospectiveRecorded = defineEventType(
  "sprint",
  "sprint_retrospective_recorded",
  z.looseObject({ sprintId: z.string(), keep: z.string(), problem: z.string(), try: z.string() }),
);

export const SprintTaskCompleted = defineEventType(
  "sprint",
  "sprint_task_completed",
  z.looseObject({ sprintId: z.string(), taskIndex: z.number(), points: z.number() }),
);
