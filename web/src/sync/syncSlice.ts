// The learner's sync decision in the app store, as sync keeps it; other folders change it only through
// these named events.
import type { AppState } from "@/shell/store/appState";
import { appSlice } from "@/shell/store/appSlice";

export const syncDecisionChanges = {
  /** The account is gone, and its decision with it. */
  syncDecisionForgotten: (): Partial<Pick<AppState, "syncDecision">> => ({ syncDecision: null }),
};

export const syncDecisionEvents = appSlice("syncDecision", ["syncDecision"]).events(syncDecisionChanges);
