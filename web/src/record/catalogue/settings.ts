import { z } from "zod";
import { defineEventType } from "./defineEventType";

export const PersonaSelected = defineEventType(
  "persona",
  "persona_selected",
  z.looseObject({ personaId: z.string(), previousId: z.string().nullable() }),
);

export const AiMainSelected = defineEventType(
  "ai",
  "ai_main_selected",
  z.looseObject({ mainAi: z.string(), previous: z.string().nullable(), source: z.enum(["initial", "manual"]) }),
);

export const AccountSignedIn = defineEventType(
  "account",
  "account_signed_in",
  z.looseObject({ userId: z.string(), email: z.string().nullable(), provider: z.string() }),
);

export const AccountSignedOut = defineEventType("account", "account_signed_out", z.looseObject({ userId: z.string() }));

export const AccountDeleted = defineEventType("account", "account_deleted", z.looseObject({ userId: z.string() }));

export const SyncConsentGranted = defineEventType(
  "account",
  "sync_consent_granted",
  z.looseObject({ userId: z.string() }),
);

export const SyncConsentRevoked = defineEventType(
  "account",
  "sync_consent_revoked",
  z.looseObject({ userId: z.string() }),
);

export const AnnouncementsRead = defineEventType(
  "announcement",
  "announcements_read",
  z.looseObject({ ids: z.array(z.string()) }),
);

export const BackupExported = defineEventType(
  "backup",
  "backup_exported",
  z.looseObject({ fileName: z.string(), eventCount: z.number(), questionCount: z.number(), fileCount: z.number() }),
);

export const BackupRestored = defineEventType(
  "backup",
  "backup_restored",
  z.looseObject({
    createdAt: z.string(),
    addedEvents: z.number(),
    addedQuestions: z.number(),
    addedFiles: z.number(),
  }),
);

export const TelemetryConsentChanged = defineEventType(
  "telemetry",
  "telemetry_consent_changed",
  z.looseObject({ enabled: z.boolean() }),
);

/** The note arrives trimmed and at most 300 characters (null when empty) from telemetry's constructor. */
export const QuestionProblemReported = defineEventType(
  "telemetry",
  "question_problem_reported",
  z.looseObject({
    questionId: z.string(),
    part: z.number(),
    surface: z.string(),
    reason: z.string(),
    note: z.string().max(300).nullable(),
  }),
);
