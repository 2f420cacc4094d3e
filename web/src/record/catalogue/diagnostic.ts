import { z } from "zod";
import { defineEventType } from "./defineEventType";

const ScoreRange = z.looseObject({ low: z.number(), high: z.number(), mid: z.number() });
const PartAccuracy = z.record(z.string(), z.number());

export const DiagnosticStarted = defineEventType(
  "diagnostic",
  "diagnostic_started",
  z.looseObject({ diagnosticId: z.string(), examId: z.string() }),
);

export const PlacementStarted = defineEventType(
  "diagnostic",
  "placement_started",
  z.looseObject({
    placementId: z.string(),
    examId: z.string(),
    purpose: z.string(),
    confidence: z.unknown(),
    priorTheta: z.number().nullable(),
    startTheta: z.number(),
  }),
);

export const PlacementItemAnswered = defineEventType(
  "diagnostic",
  "placement_item_answered",
  z.looseObject({
    placementId: z.string(),
    questionId: z.string(),
    part: z.number(),
    area: z.string(),
    skill: z.string().nullable(),
    difficulty: z.number(),
    outcome: z.enum(["correct", "wrong", "unknown"]),
    choice: z.string().nullable(),
    warmup: z.boolean(),
    theta: z.number(),
    se: z.number(),
  }),
);

export const DiagnosticCompleted = defineEventType(
  "diagnostic",
  "diagnostic_completed",
  z.looseObject({ diagnosticId: z.string(), answeredCount: z.number() }),
);

export const DiagnosticResultRecorded = defineEventType(
  "diagnostic",
  "diagnostic_result_recorded",
  z.looseObject({
    diagnosticId: z.string(),
    examId: z.string(),
    band: ScoreRange,
    partAccuracy: PartAccuracy,
    correctCount: z.number(),
    answeredCount: z.number(),
    questions: z.array(
      z.looseObject({
        part: z.number(),
        stem: z.string(),
        choices: z.array(z.unknown()),
        answer: z.string(),
        userChoice: z.string().nullable(),
        correct: z.boolean(),
        explanation: z.string().nullish(),
      }),
    ),
  }),
);

export const PlacementCompleted = defineEventType(
  "diagnostic",
  "placement_completed",
  z.looseObject({
    placementId: z.string(),
    examId: z.string(),
    purpose: z.string().nullish(),
    answeredCount: z.number(),
    correctCount: z.number(),
    theta: z.number(),
    se: z.number(),
    score: ScoreRange,
    cefr: z.string(),
    course: z.string(),
    areas: z.record(z.string(), z.looseObject({ theta: z.number(), answered: z.number(), correct: z.number() })),
    focus: z.looseObject({ area: z.string(), skill: z.string().nullish() }).nullable(),
    stoppedEarly: z.boolean(),
  }),
);

/** No writer in this system; records of it may exist and are only counted. */
export const DiagnosticQuestionsGenerated = defineEventType(
  "diagnostic",
  "diagnostic_questions_generated",
  z.looseObject({}),
);

export const DiagnosticGraded = defineEventType(
  "scoring",
  "diagnostic_graded",
  z.looseObject({
    diagnosticId: z.string(),
    correctCount: z.number(),
    answeredCount: z.number(),
    partAccuracy: PartAccuracy.optional(),
  }),
);

export const EstimatedScoreComputed = defineEventType(
  "scoring",
  "estimated_score_computed",
  z.looseObject({
    diagnosticId: z.string(),
    examId: z.string(),
    low: z.number(),
    high: z.number(),
    mid: z.number(),
    confidence: z.unknown(),
  }),
);
