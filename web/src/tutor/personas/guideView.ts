import type { GuideView } from "@/kit";
import { markText, translate } from "@/i18n/translate";
import { personaById } from "./personas";

/** What the guide pieces show of a persona, in the learner's language. */
export function guideViewOf(id: unknown): GuideView {
  const persona = personaById(id);
  return {
    id: persona.id,
    name: translate(persona.name),
    role: translate(persona.role),
    intro: translate(persona.intro),
    sample: translate(persona.sample),
    glyph: persona.glyph,
    color: persona.color,
    background: persona.character.length > 0 ? [`${translate(markText("ムーサ"))}: ${translate(persona.muse)}`] : [],
    character: persona.character.map((line) => translate(line)),
  };
}
