import { createEvent, type EventCallable } from "effector";
import type { AppState } from "./appState";
import { appStore } from "./appStore";

/**
 * The part of the one app store that a folder owns: the keys only it writes, and the named events that
 * write them. Each event replaces the whole state once, with every key outside its change copied
 * unchanged.
 */
export interface AppSlice<K extends keyof AppState> {
  readonly name: string;
  readonly keys: readonly K[];
  /** A named event; `change` sees the whole state and returns new values for some of the slice's keys. */
  event<P = void>(name: string, change: (state: AppState, payload: P) => Partial<Pick<AppState, K>>): EventCallable<P>;
  /** One named event per entry of a table of changes, named after its entry. */
  events<C extends SliceChanges<K>>(changes: C): SliceEvents<C>;
}

/** Named changes of a slice: each sees the whole state and its payload, if it takes one. */
export type SliceChanges<K extends keyof AppState> = Record<
  string,
  (state: AppState, payload: never) => Partial<Pick<AppState, K>>
>;

/** The events of a table of changes; an event whose change takes no payload takes no argument. */
export type SliceEvents<C extends Record<string, (...args: never[]) => unknown>> = {
  [Name in keyof C]: Parameters<C[Name]> extends [AppState, infer P] ? (payload: P) => void : () => void;
};

export function appSlice<K extends keyof AppState>(name: string, keys: readonly K[]): AppSlice<K> {
  const owned = new Set<keyof AppState>(keys);
  return {
    name,
    keys,
    event<P>(eventName: string, change: (state: AppState, payload: P) => Partial<Pick<AppState, K>>) {
      const event = createEvent<P>({ name: `${name}/${eventName}` });
      event.watch((payload) =>
        appStore.update((state) => {
          const patch = change(state, payload);
          for (const key of Object.keys(patch)) {
            if (!owned.has(key as keyof AppState))
              throw new Error(`${name}/${eventName} writes ${key}, a key of another slice`);
          }
          return { ...state, ...patch };
        }),
      );
      return event;
    },
    events<C extends SliceChanges<K>>(changes: C) {
      return Object.fromEntries(
        Object.entries(changes).map(([eventName, change]) => [eventName, this.event(eventName, change)]),
      ) as unknown as SliceEvents<C>;
    },
  };
}
