import type { EventRecord } from "@/record/eventRecord";

/** Carries a derivation over records appended after the first `from`; must not change `previous`. */
export type Extend<T> = (previous: T, events: readonly EventRecord[], from: number) => T;

/** Whether `events` starts with exactly the records of `known`, the same objects in the same places. */
function startsWith(events: readonly EventRecord[], known: readonly EventRecord[]): boolean {
  if (events.length < known.length) return false;
  for (let i = 0; i < known.length; i += 1) if (events[i] !== known[i]) return false;
  return true;
}

/**
 * A derivation of the whole study record, computed once per record. Records are never changed,
 * only appended, so an array holding as many records as last time holds the same ones, and a
 * fresh copy of the kept record holding the same record objects derives the same value. With
 * `extend`, a record that has grown at its end is carried on from the last value over the new
 * records only; any other record is derived afresh. Callers share the result and must not change it.
 */
export function perRecord<T>(
  derive: (events: readonly EventRecord[]) => T,
  extend?: Extend<T>,
): (events: readonly EventRecord[]) => T {
  const derived = new WeakMap<readonly EventRecord[], { length: number; value: T }>();
  // The newest record derived, as it was then, so a copy or a longer record can be recognised.
  let latest: { records: readonly EventRecord[]; value: T } | null = null;
  return (events) => {
    const known = derived.get(events);
    if (known && known.length === events.length) return known.value;
    let value: T;
    if (latest && startsWith(events, latest.records)) {
      const from = latest.records.length;
      value = from === events.length ? latest.value : extend ? extend(latest.value, events, from) : derive(events);
    } else {
      value = derive(events);
    }
    derived.set(events, { length: events.length, value });
    if (latest?.value !== value) latest = { records: events.slice(), value };
    return value;
  };
}
