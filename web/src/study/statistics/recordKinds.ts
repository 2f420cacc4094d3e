import type { EventType } from "@/record/catalogue";
import type { EventRecord } from "@/record/eventRecord";
import { perRecord } from "./perRecord";

/** A record of one type, its parsed payload, and its place in the record. */
export interface Reading<Payload> {
  record: EventRecord;
  payload: Payload;
  position: number;
}

type Kind = Pick<EventType<unknown>, "context" | "type">;

// One pass sorts a long record by kind, so each reader walks its own records only, and a
// payload read by several readers is parsed once.
const kindsOf = perRecord((events) => {
  const positions = new Map<string, Map<string, number[]>>();
  events.forEach((record, position) => {
    let types = positions.get(record.context);
    if (!types) positions.set(record.context, (types = new Map()));
    const list = types.get(record.type);
    if (list) list.push(position);
    else types.set(record.type, [position]);
  });
  return { positions, readings: new Map<Kind, readonly Reading<unknown>[]>() };
});

const none: readonly number[] = [];

/** Where the records of this type stand in the record, in record order; payloads unchecked. */
export function positionsOf(events: readonly EventRecord[], kind: Kind): readonly number[] {
  return kindsOf(events).positions.get(kind.context)?.get(kind.type) ?? none;
}

/** The records of this type whose payload passes its schema, in record order. */
export function readingsOf<Payload>(
  events: readonly EventRecord[],
  type: EventType<Payload>,
): readonly Reading<Payload>[] {
  const { readings } = kindsOf(events);
  const known = readings.get(type);
  if (known) return known as readonly Reading<Payload>[];
  const found: Reading<Payload>[] = [];
  for (const position of positionsOf(events, type)) {
    const payload = type.parse(events[position]);
    if (payload) found.push({ record: events[position], payload, position });
  }
  readings.set(type, found);
  return found;
}

/** Two lists in record order, merged into one in record order. */
export function inRecordOrder<T>(a: readonly T[], b: readonly T[], position: (item: T) => number): T[] {
  const merged: T[] = [];
  let i = 0;
  let j = 0;
  while (i < a.length && j < b.length) merged.push(position(a[i]) < position(b[j]) ? a[i++] : b[j++]);
  while (i < a.length) merged.push(a[i++]);
  while (j < b.length) merged.push(b[j++]);
  return merged;
}
