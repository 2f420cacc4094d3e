import { chooseEffort, chooseModel } from "@/ai/choices";
import { isValidModel } from "@/ai/models";
import type { PreferenceChoices } from "@/record/backup/backupMachine";
import { personaIds } from "@/shell/preferences/personaIds";
import { selectPersona } from "@/tutor/personas/choosePersona";

/**
 * The settings a restored backup applies, through the same choices the learner makes by hand. A backup
 * file may come from anywhere: a model no AI here offers, or a persona id no persona has, is left out
 * rather than turned into a default the learner never chose.
 */
export const restoreChoices: PreferenceChoices = {
  chooseModel: (model) => (isValidModel(model) ? chooseModel(model) : undefined),
  chooseEffort,
  selectPersona: (persona) =>
    (personaIds as readonly string[]).includes(persona) ? selectPersona(persona) : undefined,
};
