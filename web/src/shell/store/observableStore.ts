import { createEvent, createStore } from "effector";
import { useSyncExternalStore } from "react";

/** An observable value; a new value identical to the current one, or undefined, changes nothing. */
export interface ObservableStore<T> {
  get(): T;
  subscribe(listener: (value: T) => void): () => void;
  set(value: T): void;
  update(change: (value: T) => T): void;
}

export function createObservableStore<T>(initial: T): ObservableStore<T> {
  const store = createStore<T>(initial, { skipVoid: false });
  const set = createEvent<T>();
  const update = createEvent<(value: T) => T>();
  store.on(set, (current, value) => (value === undefined ? current : value));
  store.on(update, (current, change) => {
    const next = change(current);
    return next === undefined ? current : next;
  });
  return {
    get: () => store.getState(),
    subscribe: (listener) => store.watch(listener),
    set: (value) => set(value),
    update: (change) => update(change),
  };
}

/** The store's current value inside a screen; the component renders again on every change. */
export function useObservableStore<T>(store: ObservableStore<T>): T {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}
