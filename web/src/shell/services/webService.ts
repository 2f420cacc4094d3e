// What the page sends to the maker's web service and what it relies on in the answers, in one
// place for every caller (question banks, the daily set, account deletion, announcements and
// telemetry). Answers are read leniently: a field of the wrong kind counts as absent.
import { z } from "zod";

export const webServicePaths = {
  content: "/api/content",
  daily: "/api/daily",
  accountDelete: "/api/account/delete",
  announcements: "/api/announcements",
  telemetry: "/api/telemetry",
  privacy: "/legal/privacy",
} as const;

const textOrNull = z.string().nullable().catch(null);
const arrayOrEmpty = z.array(z.unknown()).catch([]);

/** A page of a question bank: its items, whether more follow, and the cursor for the next request. */
export const BankPageAnswer = z.object({ items: arrayOrEmpty, next: textOrNull, cursor: textOrNull }).catch({
  items: [],
  next: null,
  cursor: null,
});
export type BankPageAnswer = z.infer<typeof BankPageAnswer>;

/** The daily set: the Japan date the service gave (when it gave text) and its items. */
export const DailyAnswer = z.object({ date: z.string().optional().catch(undefined), items: arrayOrEmpty }).catch({
  items: [],
});
export type DailyAnswer = z.infer<typeof DailyAnswer>;

/** Announcements: the source items, each read further by its own rules. */
export const AnnouncementsAnswer = z.object({ items: arrayOrEmpty }).catch({ items: [] });

/** The body of a refused deletion: 403 with `admin_account` marks an account the application may not delete. */
export const DeletionRefusal = z.object({ error: z.unknown().optional() }).catch({});

/** The query of a bank page: `part`, `since` (the cursor, or empty) and `lang` outside Japanese. */
export function bankPageQuery(part: number, cursor: string | null, locale: string): URLSearchParams {
  const query = new URLSearchParams({ part: String(part), since: cursor ?? "" });
  if (locale !== "ja") query.set("lang", locale);
  return query;
}

/** The daily set's query, empty when there is nothing to say. */
export function dailyQuery(locale: string, band: number | null): URLSearchParams {
  const query = new URLSearchParams();
  if (locale !== "ja") query.set("lang", locale);
  if (band !== null) query.set("band", String(band));
  return query;
}

export function bearerHeaders(token: string): Record<string, string> {
  return { Authorization: `Bearer ${token}` };
}

export type TelemetryOutcome = "delivered" | "discarded" | "kept";

/** What a telemetry answer means for the batch: 2xx delivered; 400, 413, 422 discarded; else kept to send again. */
export function telemetryOutcome(status: number): TelemetryOutcome {
  if (status >= 200 && status < 300) return "delivered";
  return status === 400 || status === 413 || status === 422 ? "discarded" : "kept";
}
