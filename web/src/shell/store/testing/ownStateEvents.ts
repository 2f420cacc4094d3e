// Named changes applied to a state of the caller's own instead of the app store, as a test does.
import type { SliceChanges, SliceEvents } from "@/shell/store/appSlice";
import type { AppState } from "@/shell/store/appState";

export function ownStateEvents<C extends SliceChanges<keyof AppState>>(
  changes: C,
  state: { get(): AppState; set(next: AppState): void },
): SliceEvents<C> {
  return Object.fromEntries(
    Object.entries(changes).map(([name, change]) => [
      name,
      (payload: never) => state.set({ ...state.get(), ...change(state.get(), payload) }),
    ]),
  ) as unknown as SliceEvents<C>;
}
