// The learner's persona choice: from the first-run picker, the persona card, the guide chat's switcher
// and a restored backup alike.
import { PersonaSelected } from "@/record/catalogue";
import { studyRecord } from "@/record/studyRecord";
import { saveAppPreferences } from "@/shell/preferences/appPreferences";
import { appSlice } from "@/shell/store/appSlice";
import { appStore } from "@/shell/store/appStore";
import { personaById, type PersonaId } from "./personas";

// The persona choice; start-up copies it from the preferences file, these events change it later.
const personaChoice = appSlice("persona", ["persona", "personaPicked"]);
const personaChosen = personaChoice.event<PersonaId>("personaChosen", (_, persona) => ({
  persona,
  personaPicked: true,
}));
const pickAnswered = personaChoice.event("pickAnswered", () => ({ personaPicked: true }));
/** A choice made on another computer and pulled with the study record: it is recorded there already. */
export const personaSynced = personaChoice.event<PersonaId>("personaSynced", (_, persona) => ({
  persona,
  personaPicked: true,
}));

export async function selectPersona(id: unknown): Promise<void> {
  const next = personaById(id).id;
  const { persona: previous, personaPicked } = appStore.get();
  if (next === previous) {
    // Picking the current persona still answers the first-run picker.
    if (!personaPicked) {
      pickAnswered();
      await saveAppPreferences();
    }
    return;
  }
  personaChosen(next);
  await saveAppPreferences();
  await studyRecord()
    .append(PersonaSelected.create({ personaId: next, previousId: previous }))
    .catch(() => {});
}

/** "Later" on the first-run picker: keep the current persona and stop asking. */
export async function postponePersonaPick(): Promise<void> {
  if (appStore.get().personaPicked) return;
  pickAnswered();
  await saveAppPreferences();
}
