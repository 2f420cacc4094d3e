import type { EventRecord } from "@/record/eventRecord";

export const backupExcludedTypes: ReadonlySet<string> = new Set([
  "study_orb_content_synced",
  "study_orb_content_pruned",
  "backup_exported",
  "backup_restored",
  "ai_main_selected",
]);

export const syncExcludedContexts: ReadonlySet<string> = new Set([
  "account",
  "claude-session",
  "codex-session",
  "telemetry",
]);

type AnyEvent = Pick<EventRecord, "context" | "type"> & { payload?: unknown };

/** The id of the question a review event carries; none for every other event. */
export function reviewQuestionId(event: AnyEvent): string | null {
  if (event.context !== "review") return null;
  const question = (event.payload as { question?: { id?: unknown } } | null | undefined)?.question;
  return typeof question?.id === "string" ? question.id : null;
}

/** Whether an event may travel in a backup or be added by a restore. */
export function isBackupEligible(event: AnyEvent): boolean {
  return !backupExcludedTypes.has(event.type) && event.context !== "account";
}

export function isSyncedEvent(event: AnyEvent): boolean {
  return !syncExcludedContexts.has(event.context) && !backupExcludedTypes.has(event.type);
}

/** A review record of a bank question travels as a reference; the bank holds the question itself. */
export function toSyncedEvent<E extends AnyEvent>(event: E, bankIds: ReadonlySet<string>): E {
  const id = reviewQuestionId(event);
  if (event.type !== "review_item_recorded" || id === null || !bankIds.has(id)) return event;
  const payload = event.payload as Record<string, unknown> & { question: { part?: unknown } };
  return { ...event, payload: { ...payload, question: { id, part: payload.question.part, ref: "bank" } } };
}
