// The study-record sync's settings card, apart from the wiring that start-up reads, so it loads with
// the settings screen.
import { LearningSyncCard } from "@/sync/LearningSyncCard";
import { learningSync, recordConsent } from "./syncWiring";

export function LearningSyncSettingsCard() {
  return <LearningSyncCard recordConsent={recordConsent} syncNow={() => learningSync.sync()} />;
}
