import { z } from "zod";
import { defineEventType } from "./defineEventType";

export const StudyTestGenerated = defineEventType(
  "study",
  "study_test_generated",
  z.looseObject({ testId: z.string(), sprintId: z.string(), part: z.number(), questionCount: z.number() }),
);

export const StudyTestGraded = defineEventType(
  "study",
  "study_test_graded",
  z.looseObject({ testId: z.string(), correctCount: z.number(), questionCount: z.number() }),
);

export const AnswerSurface = z.enum(["diagnostic", "study", "daily", "weakness", "quick", "listening", "review"]);
export type AnswerSurface = z.infer<typeof AnswerSurface>;

export const RecordedAnswer = z.object({
  questionId: z.string(),
  part: z.number(),
  skill: z.string().nullable(),
  band: z.number().nullable(),
  correct: z.boolean(),
});
export type RecordedAnswer = z.infer<typeof RecordedAnswer>;

// Answers stay unknown here: statistics drop malformed answers one by one, not the whole record.
export const StudyAnswersRecorded = defineEventType(
  "study",
  "study_answers_recorded",
  z.looseObject({ surface: z.string(), answers: z.array(z.unknown()) }) as z.ZodType<{
    surface: string;
    answers: unknown[];
  }>,
);

export const StudyOrbContentSynced = defineEventType(
  "study",
  "study_orb_content_synced",
  z.looseObject({ part: z.number(), added: z.number(), total: z.number() }),
);

export const StudyOrbContentPruned = defineEventType(
  "study",
  "study_orb_content_pruned",
  z.looseObject({ parts: z.array(z.number()), removed: z.number() }),
);
