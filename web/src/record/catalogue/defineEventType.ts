import { z } from "zod";
import { createEventRecord, type EventRecord } from "../eventRecord";

export interface EventTypeOptions {
  sessionId?: string | null;
}

export interface EventType<Payload> {
  context: string;
  type: string;
  payload: z.ZodType<Payload>;
  /** Builds a new record of this type with `taskId` null. */
  create(payload: Payload, options?: EventTypeOptions): EventRecord;
  /** Whether a record is of this context and type (readers match on both). */
  matches(record: EventRecord): boolean;
  /** The records of this type whose payload passes the schema, with the parsed payload. */
  read(records: readonly EventRecord[]): Array<{ record: EventRecord; payload: Payload }>;
}

export function defineEventType<Payload extends Record<string, unknown>>(
  context: string,
  type: string,
  payload: z.ZodType<Payload>,
): EventType<Payload> {
  const matches = (record: EventRecord) => record.context === context && record.type === type;
  return {
    context,
    type,
    payload,
    matches,
    create: (fields, options) =>
      createEventRecord({ context, type, taskId: null, sessionId: options?.sessionId ?? null, payload: fields }),
    read(records) {
      const found: Array<{ record: EventRecord; payload: Payload }> = [];
      for (const record of records) {
        if (!matches(record)) continue;
        const parsed = payload.safeParse(record.payload);
        if (parsed.success) found.push({ record, payload: parsed.data });
      }
      return found;
    },
  };
}
