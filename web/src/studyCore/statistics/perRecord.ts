import type { EventRecord } from "@/record/eventRecord";

/** Carries a derivation over records appended after the first `from`; must not change `previous`. */
export type Extend<T> = (previous: T, events: readonly EventRecord[], from: number) => T;

/** Whether `events` starts with exactly the records of `known`, the same objects in the same places. */
function startsWith(events: readonly EventRecord[], known: readonly EventRecord[]): boolean {
  if (events.length < known.length) return false;
  for (let i = 0; i < known.length; i += 1) if (events[i] !== known[i]) return false;
  return true;
}

// Every screen reads its own copy of the kept record, and each copy is asked for several
// derivations: which records a copy holds is found once per copy, not once per derivation.
// A version stands for one list of records; the newest one seen is compared with the next copy.
interface Version {
  records: readonly EventRecord[];
  /** The version this one grew from at its end, while it is still held somewhere. */
  grownFrom: WeakRef<Version> | null;
}

const versionOf = new WeakMap<readonly EventRecord[], { length: number; version: Version }>();
let newest: Version | null = null;

function versionFor(events: readonly EventRecord[]): Version {
  const known = versionOf.get(events);
  if (known && known.length === events.length) return known.version;
  let version: Version;
  if (newest && newest.records.length === events.length && startsWith(events, newest.records)) {
    version = newest;
  } else {
    const grown = newest !== null && startsWith(events, newest.records);
    version = { records: events.slice(), grownFrom: grown && newest ? new WeakRef(newest) : null };
    newest = version;
  }
  versionOf.set(events, { length: events.length, version });
  return version;
}

/** Whether `version` holds the records of `earlier` and maybe more after them. */
function grewFrom(version: Version, earlier: Version): boolean {
  if (version.grownFrom?.deref() === earlier) return true;
  return startsWith(version.records, earlier.records);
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
  const derived = new WeakMap<Version, T>();
  let latest: { version: Version; value: T } | null = null;
  return (events) => {
    const version = versionFor(events);
    if (derived.has(version)) return derived.get(version) as T;
    const value =
      latest && extend && grewFrom(version, latest.version)
        ? extend(latest.value, events, latest.version.records.length)
        : derive(events);
    derived.set(version, value);
    latest = { version, value };
    return value;
  };
}
