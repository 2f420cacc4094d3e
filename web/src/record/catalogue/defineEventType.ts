import { z } from "zod";
import { createEventRecord, type EventRecord } from "@/record/eventRecord";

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
  /** The record's payload when it is of this type and its payload passes the schema, else null. */
  parse(record: EventRecord): Payload | null;
  /** The records of this type whose payload passes the schema, with the parsed payload. */
  read(records: readonly EventRecord[]): Array<{ record: EventRecord; payload: Payload }>;
}

export function defineEventType<Payload extends Record<string, unknown>>(
  context: string,
  type: string,
  payload: z.ZodType<Payload>,
): EventType<Payload> {
  const matches = (record: EventRecord) => record.context === context && record.type === type;
  const parse = (record: EventRecord) => {
    if (!matches(record)) return null;
    const parsed = payload.safeParse(record.payload);
    return parsed.success ? parsed.data : null;
  };
  return {
    context,
    type,
    payload,
    matches,
    parse,
    create: (fields, options) =>
      createEventRecord({ context, type, taskId: null, sessionId: options?.sessionId ?? null, payload: fields }),
    read(records) {
      const found: Array<{ record: EventRecord; payload: Payload }> = [];
      for (const record of records) {
        const parsed = parse(record);
        if (parsed) found.push({ record, payload: parsed });
      }
      return found;
    },
  };
}
