import { z } from "zod";
import { defineEventType } from "./defineEventType";

const Choice = z.looseObject({ key: z.string(), text: z.string() });

/** A recorded question body; only what review reads is required. */
export const ReviewQuestion = z.looseObject({
  id: z.string().min(1),
  part: z.number(),
  stem: z.string(),
  choices: z.array(Choice),
  answer: z.string(),
  explanation: z.string().nullish(),
  skill: z.string().nullish(),
  difficulty: z.number().nullish(),
  script: z.string().nullish(),
  audioUrl: z.string().nullish(),
  setId: z.string().nullish(),
  setNo: z.number().nullish(),
});
export type ReviewQuestion = z.infer<typeof ReviewQuestion>;

/** The short form cloud sync sends for questions every installation has or downloads. */
export const BankReference = z.looseObject({ id: z.string().min(1), part: z.number(), ref: z.literal("bank") });
export type BankReference = z.infer<typeof BankReference>;

export const ReviewItemRecorded = defineEventType(
  "review",
  "review_item_recorded",
  z.looseObject({ question: z.union([ReviewQuestion, BankReference]), source: z.string() }),
);

export const ReviewItemGraded = defineEventType(
  "review",
  "review_item_graded",
  z.looseObject({ questionId: z.string(), correct: z.boolean() }),
);
