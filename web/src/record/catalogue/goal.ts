import { z } from "zod";
import { defineEventType } from "./defineEventType";

export const GoalAdviceRequested = defineEventType(
  "goal",
  "goal_advice_requested",
  z.looseObject({ message: z.string() }),
);

export const GoalAdviceGenerated = defineEventType(
  "goal",
  "goal_advice_generated",
  z.looseObject({
    advice: z.string(),
    suggestedTargetScore: z.number().nullable(),
    suggestedWeeks: z.number().nullable(),
  }),
);

export const GoalSet = defineEventType(
  "goal",
  "goal_set",
  z.looseObject({ targetScore: z.number(), deadline: z.string() }),
);

export const PlannedSprint = z.looseObject({
  focusPart: z.number(),
  goal: z.string(),
  tasks: z.array(z.unknown()),
  focusSkills: z.array(z.looseObject({ part: z.number(), skill: z.string() })).optional(),
});

export const CurriculumGenerated = defineEventType(
  "curriculum",
  "curriculum_generated",
  z.looseObject({
    curriculumId: z.string(),
    examId: z.string(),
    targetScore: z.number(),
    sprintCount: z.number(),
    focusParts: z.array(z.number()),
    sprints: z.array(PlannedSprint),
  }),
);

export const CurriculumRevised = defineEventType(
  "curriculum",
  "curriculum_revised",
  z.looseObject({ curriculumId: z.string(), reason: z.string(), focusParts: z.array(z.number()) }),
);
