// The question banks' download status in the app store: whether a run is under way and how many
// questions each part has. Only the bank run writes it, through this named event.
import { appSlice } from "@/shell/store/appSlice";

const bankSyncStatus = appSlice("bankSyncStatus", ["orbContent"]);

/** A run's status; without counts it keeps the counts already known. */
export const bankSyncReported = bankSyncStatus.event<{ syncing: boolean; counts?: Record<number, number> }>(
  "reported",
  (state, { syncing, counts }) => ({ orbContent: { syncing, counts: counts ?? state.orbContent.counts } }),
);
