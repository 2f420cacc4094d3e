import type { EventRecord } from "@/record/eventRecord";

/**
 * A derivation of the whole study record, computed once per record array. Records are never
 * changed, only appended, so an array holding as many records as last time holds the same ones;
 * one that has grown is derived afresh. Callers share the result and must not change it.
 */
export function perRecord<T>(derive: (events: readonly EventRecord[]) => T): (events: readonly EventRecord[]) => T {
  const derived = new WeakMap<readonly EventRecord[], { length: number; value: T }>();
  return (events) => {
    const known = derived.get(events);
    if (known && known.length === events.length) return known.value;
    const value = derive(events);
    derived.set(events, { length: events.length, value });
    return value;
  };
}
