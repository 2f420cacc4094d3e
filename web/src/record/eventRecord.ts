import { z } from "zod";
import { nowTimeText } from "@/shell/clock/timeText";

/** One action of the learner, appended to the study record and never changed. Extra fields are kept. */
export const EventRecord = z.looseObject({
  id: z.string(),
  ts: z.string(),
  context: z.string(),
  type: z.string(),
  taskId: z.string().nullable(),
  sessionId: z.string().nullable(),
  payload: z.record(z.string(), z.unknown()),
});
export type EventRecord = z.infer<typeof EventRecord>;

export interface EventFields {
  context: string;
  type: string;
  taskId: string | null;
  sessionId: string | null;
  payload: Record<string, unknown>;
  id?: string | null;
  ts?: string | null;
  [field: string]: unknown;
}

const BASE36 = "0123456789abcdefghijklmnopqrstuvwxyz";

/** Ten base-36 characters, each from one cryptographic random byte. */
export function randomId(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(10));
  return Array.from(bytes, (byte) => BASE36[byte % 36]).join("");
}

const REPLACEMENT = "\uFFFD";
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/**
 * The value with U+0000 and every unpaired surrogate in its texts and keys replaced by U+FFFD. The
 * account's copy of the record refuses a text holding either, so a record never takes one in.
 */
export function storableValue<T>(value: T): T {
  if (typeof value === "string") {
    return value.replaceAll("\u0000", REPLACEMENT).replace(LONE_SURROGATE, REPLACEMENT) as T;
  }
  if (Array.isArray(value)) return value.map(storableValue) as T;
  if (typeof value !== "object" || value === null) return value;
  return Object.fromEntries(
    Object.entries(value).map(([key, field]) => [storableValue(key), storableValue(field)]),
  ) as T;
}

/** The caller's fields first, then `id` and `ts` filled in when absent; texts made storable, nothing validated. */
export function createEventRecord(fields: EventFields): EventRecord {
  const { id, ts, ...rest } = fields;
  return storableValue({ ...rest, id: id ?? randomId(), ts: ts ?? nowTimeText() }) as EventRecord;
}
