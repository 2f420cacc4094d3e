import { translate } from "@/i18n/translate";
import { toeicLr } from "@/studyCore/examDefinition";

/** A ratio as a whole, rounded percent: 0.856 gives 86%. */
export const percentText = (ratio: number) => `${Math.round(ratio * 100)}%`;

/** A time text to the minute, in UTC: "2025-04-01 09:30". */
export const shortTime = (ts: string) => ts.slice(0, 16).replace("T", " ");

export function partLabel(part: number): string {
  const label = toeicLr.parts[part];
  return label ? translate(label) : `Part ${part}`;
}
