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

const none: readonly number[] = [];

type Kinds = {
  positions: Map<string, Map<string, number[]>>;
  readings: Map<Kind, readonly Reading<unknown>[]>;
};

/** Sorts records at or after `from` into `positions`; a list in `shared` is copied before it grows. */
function sortByKind(kinds: Kinds, events: readonly EventRecord[], from: number, shared?: Set<number[]>): Kinds {
  const { positions } = kinds;
  for (let position = from; position < events.length; position += 1) {
    const record = events[position];
    let types = positions.get(record.context);
    if (!types) positions.set(record.context, (types = new Map()));
    let list = types.get(record.type);
    if (list && shared?.has(list)) {
      shared.delete(list);
      types.set(record.type, (list = list.slice()));
    }
    if (list) list.push(position);
    else types.set(record.type, [position]);
  }
  return kinds;
}

function parseReadings<Payload>(
  events: readonly EventRecord[],
  type: EventType<Payload>,
  positions: readonly number[],
  found: Reading<Payload>[],
): Reading<Payload>[] {
  for (const position of positions) {
    const payload = type.parse(events[position]);
    if (payload) found.push({ record: events[position], payload, position });
  }
  return found;
}

/** The positions at or after `from` among positions in record order. */
function since<T>(positions: readonly T[], start: number, position: (item: T) => number): readonly T[] {
  let index = positions.length;
  while (index > 0 && position(positions[index - 1]) >= start) index -= 1;
  return positions.slice(index);
}

// One pass sorts a long record by kind, so each reader walks its own records only, and a
// payload read by several readers is parsed once. Records appended later are sorted and parsed
// on their own, into copies of the lists, as holders of the shorter record still read them.
const kindsOf = perRecord<Kinds>(
  (events) => sortByKind({ positions: new Map(), readings: new Map() }, events, 0),
  (previous, events, start) => {
    // The lists of kinds with no new record are shared with the shorter record: they are the same.
    const shared = new Set<number[]>();
    const positions = new Map<string, Map<string, number[]>>();
    for (const [context, types] of previous.positions) {
      for (const list of types.values()) shared.add(list);
      positions.set(context, new Map(types));
    }
    const kinds = sortByKind({ positions, readings: new Map() }, events, start, shared);
    for (const [kind, readings] of previous.readings) {
      const added = since(positionsIn(kinds, kind), start, (at) => at);
      const type = kind as EventType<unknown>;
      kinds.readings.set(kind, added.length === 0 ? readings : parseReadings(events, type, added, readings.slice()));
    }
    return kinds;
  },
);

function positionsIn(kinds: Kinds, kind: Kind): readonly number[] {
  return kinds.positions.get(kind.context)?.get(kind.type) ?? none;
}

/** Where the records of this type stand in the record, in record order; payloads unchecked. */
export function positionsOf(events: readonly EventRecord[], kind: Kind): readonly number[] {
  return positionsIn(kindsOf(events), kind);
}

/** The records of this type whose payload passes its schema, in record order. */
export function readingsOf<Payload>(
  events: readonly EventRecord[],
  type: EventType<Payload>,
): readonly Reading<Payload>[] {
  const { readings } = kindsOf(events);
  const known = readings.get(type);
  if (known) return known as readonly Reading<Payload>[];
  const found = parseReadings(events, type, positionsOf(events, type), []);
  readings.set(type, found);
  return found;
}

/** The readings of records at or after `start`, from readings in record order. */
export function readingsFrom<Payload>(
  readings: readonly Reading<Payload>[],
  start: number,
): readonly Reading<Payload>[] {
  return since(readings, start, (reading) => reading.position);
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
