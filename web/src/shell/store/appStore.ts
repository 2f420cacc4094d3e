import { createObservableStore, useObservableStore, type ObservableStore } from "./observableStore";
import { initialAppState, type AppState } from "./appState";

export type AppStore = ObservableStore<AppState>;

/** The page's one global store; it lives from page load to unload and is never reset. */
export const appStore: AppStore = createObservableStore<AppState>(initialAppState());

/** Replaces the named keys and copies every other key unchanged. */
export function patchAppState(patch: Partial<AppState>): void {
  appStore.update((state) => ({ ...state, ...patch }));
}

export function useAppState(): AppState {
  return useObservableStore(appStore);
}
