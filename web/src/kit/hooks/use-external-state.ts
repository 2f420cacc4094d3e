import { useSyncExternalStore } from "react";

export type ExternalSource<State> = {
  getState: () => State;
  subscribe: (listener: () => void) => () => void;
};

/** The source's current state; a notification bringing a different state object re-renders. */
export function useExternalState<State>(source: ExternalSource<State>): State {
  return useSyncExternalStore(source.subscribe, source.getState, source.getState);
}
