import { markText, translate } from "@/i18n/translate";
import { toeicLr } from "@/studyCore/examDefinition";
import { findSkill } from "@/studyCore/skillTaxonomy";

export const courseLabels: Record<string, string> = {
  foundation: markText("基礎コース"),
  starter: markText("入門コース"),
  standard: markText("標準コース"),
  advanced: markText("発展コース"),
};

const areaLabels: Record<string, string> = {
  vocab: markText("語彙"),
  grammar: markText("文法"),
  listening: markText("聞く力"),
  reading: markText("読む力"),
};

// The exam part whose skills name a focus skill of the area; vocabulary has none.
const areaParts: Record<string, number> = { grammar: 5, reading: 7, listening: 2 };

/** "area（skill）" when the skill belongs to the area's part, else the area alone. */
export function focusLabel(focus: { area: string; skill: string | null }): string {
  const area = translate(areaLabels[focus.area] ?? focus.area);
  const part = areaParts[focus.area];
  const skill = part === undefined ? undefined : findSkill(toeicLr.skills, part, focus.skill);
  return skill ? `${area}（${translate(skill.label)}）` : area;
}
