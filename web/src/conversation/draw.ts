// Picking what to practise next, and the steps of a shadowing passage.
import { markText } from "@/i18n/translate";

export type RandomSource = () => number;

/**
 * `count` items of the band in random order, preferring items not yet excluded; when too few of those
 * are left, the whole band is drawn from again.
 */
export function randomDraw<T extends { id: string; band: number }>(
  list: readonly T[],
  band: number,
  count: number,
  excluded: ReadonlySet<string>,
  random: RandomSource = Math.random,
): T[] {
  const ofBand = list.filter((item) => item.band === band);
  const fresh = ofBand.filter((item) => !excluded.has(item.id));
  const pool = fresh.length >= count ? fresh : [...ofBand];
  for (let i = pool.length - 1; i > 0; i -= 1) {
    const j = Math.floor(random() * (i + 1));
    [pool[i], pool[j]] = [pool[j], pool[i]];
  }
  return pool.slice(0, count);
}

export const bands = [1, 2, 3, 4] as const;

export interface ShadowingStage {
  id: "comprehend" | "mumble" | "overlap" | "prosody" | "content" | "finish";
  label: string;
  instruction: string;
  script: boolean;
  translation: boolean;
}

export const shadowingStages: readonly ShadowingStage[] = [
  {
    id: "comprehend",
    label: markText("内容理解"),
    instruction: markText("まず意味を理解。訳と原文を見ながら音声を聞きましょう。"),
    script: true,
    translation: true,
  },
  {
    id: "mumble",
    label: markText("マンブリング"),
    instruction: markText("スクリプトを見ずに、小声でリズムだけ追いましょう。"),
    script: false,
    translation: false,
  },
  {
    id: "overlap",
    label: markText("オーバーラッピング"),
    instruction: markText("スクリプトを見ながら、音声に“声を重ねて”同時に読みましょう（オーバーラッピング）。"),
    script: true,
    translation: false,
  },
  {
    id: "prosody",
    label: markText("プロソディ"),
    instruction: markText("スクリプトなしで、音のまねを優先して追いかけましょう。"),
    script: false,
    translation: false,
  },
  {
    id: "content",
    label: markText("コンテンツ"),
    instruction: markText("スクリプトなしで、意味を感じながら追いかけましょう。"),
    script: false,
    translation: false,
  },
  {
    id: "finish",
    label: markText("仕上げ（リピーティング）"),
    instruction: markText("仕上げ。🔁シャドーイングを押し、聞いた後の無音で復唱しましょう。"),
    script: true,
    translation: false,
  },
];
