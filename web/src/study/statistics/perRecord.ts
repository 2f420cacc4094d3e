import type { EventRecord } from "../../record/eventRecord";

/**
 * A derivation of the whole study record, computed once per record array. A record is read
 * afresh into a new array and never changed in place, so the array's identity stands for its
 * content; callers share the result and must not change it.
 */
export function perRecord<T>(derive: (events: readonly EventRecord[]) => T): (events: readonly EventRecord[]) => T {
  const derived = new WeakMap<readonly EventRecord[], T>();
  return (events) => {
    if (derived.has(events)) return derived.get(events) as T;
    const value = derive(events);
    derived.set(events, value);
    return value;
  };
}
