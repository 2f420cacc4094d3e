import { z } from "zod";
import { defineEventType } from "./defineEventType";

const Role = z.enum(["user", "assistant"]);

export const ConversationStarted = defineEventType(
  "conversation",
  "conversation_started",
  z.looseObject({ scenarioId: z.string(), band: z.number(), persona: z.string().optional() }),
);

/** Tutor-chat assistant turns carry `provider`, and their AI session in the record's `sessionId`. */
export const ConversationMessage = defineEventType(
  "conversation",
  "conversation_message",
  z.looseObject({ scenarioId: z.string(), role: Role, text: z.string(), provider: z.string().optional() }),
);

export const ShadowingSessionStarted = defineEventType(
  "shadowing",
  "shadowing_session_started",
  z.looseObject({ passageId: z.string(), band: z.number() }),
);

export const ShadowingStageCompleted = defineEventType(
  "shadowing",
  "shadowing_stage_completed",
  z.looseObject({ passageId: z.string(), band: z.number(), stage: z.union([z.string(), z.number()]) }),
);

export const ShadowingPassageCompleted = defineEventType(
  "shadowing",
  "shadowing_passage_completed",
  z.looseObject({ passageId: z.string(), band: z.number() }),
);

export const SpeakingDrillStarted = defineEventType(
  "speaking",
  "speaking_drill_started",
  z.looseObject({ band: z.number(), itemCount: z.number() }),
);

export const SpeakingItemGraded = defineEventType(
  "speaking",
  "speaking_item_graded",
  z.looseObject({ itemId: z.string(), band: z.number(), grade: z.enum(["got", "close", "miss"]) }),
);

export const SpeakingDrillCompleted = defineEventType(
  "speaking",
  "speaking_drill_completed",
  z.looseObject({ band: z.number(), got: z.number(), total: z.number() }),
);

export const DebriefMessageRecorded = defineEventType(
  "report",
  "debrief_message_recorded",
  z.looseObject({ role: Role, text: z.string() }),
);

export const ExamResultReported = defineEventType(
  "report",
  "exam_result_reported",
  z.looseObject({
    taken: z.boolean(),
    kind: z.enum(["official", "mock"]),
    score: z.number().nullish(),
    takenOn: z.string().nullish(),
    note: z.string().nullish(),
  }),
);
