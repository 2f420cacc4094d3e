import { GuidePick } from "@/kit";
import { useAppState } from "@/shell/store/appStore";
import { postponePersonaPick, selectPersona } from "./choosePersona";

/** Asks a new learner once which tutor they want; either answer puts it away for good. */
export function FirstRunGuidePick() {
  const { persona, personaPicked } = useAppState();
  if (personaPicked) return null;
  return (
    <GuidePick current={persona} onPick={(id) => void selectPersona(id)} onLater={() => void postponePersonaPick()} />
  );
}
