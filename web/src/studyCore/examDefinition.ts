import { skillTaxonomy, type SkillTaxonomy } from "./skillTaxonomy";

export interface ExamSection {
  id: "listening" | "reading";
  label: string;
  parts: number[];
  scoreMin: number;
  scoreMax: number;
}

export interface DifficultyBand {
  band: number;
  label: string;
  scoreUpTo: number;
}

export interface ExamDefinition {
  id: string;
  label: string;
  scoreMin: number;
  scoreMax: number;
  scoreStep: number;
  sections: ExamSection[];
  parts: Record<number, string>;
  skills: SkillTaxonomy;
  bands: DifficultyBand[];
  questionSets: Record<number, number>;
}

// Labels are Japanese source texts, translated where they are shown.
export const toeicLr: ExamDefinition = {
  id: "toeic-lr",
  label: "TOEIC L&R",
  scoreMin: 10,
  scoreMax: 990,
  scoreStep: 5,
  sections: [
    { id: "listening", label: "Listening", parts: [1, 2, 3, 4], scoreMin: 5, scoreMax: 495 },
    { id: "reading", label: "Reading", parts: [5, 6, 7], scoreMin: 5, scoreMax: 495 },
  ],
  parts: {
    1: "写真描写問題 (Listening)",
    2: "応答問題 (Listening)",
    3: "会話問題 (Listening)",
    4: "説明文問題 (Listening)",
    5: "短文穴埋め (文法・語彙)",
    6: "長文穴埋め",
    7: "読解 (シングル/マルチパッセージ)",
  },
  skills: skillTaxonomy,
  bands: [
    { band: 1, label: "やさしめ", scoreUpTo: 545 },
    { band: 2, label: "標準", scoreUpTo: 665 },
    { band: 3, label: "やや難", scoreUpTo: 795 },
    { band: 4, label: "難しめ", scoreUpTo: 990 },
  ],
  questionSets: { 3: 3, 4: 3 },
};

export const listeningParts: readonly number[] = toeicLr.sections.find((section) => section.id === "listening")!.parts;

/** The first band whose upper score reaches the score, else the last; nothing without bands. */
export function bandForScore(definition: ExamDefinition, score: number): number | undefined {
  const { bands } = definition;
  if (bands.length === 0) return undefined;
  return (bands.find((band) => band.scoreUpTo >= score) ?? bands[bands.length - 1]).band;
}
