import type { ExamDefinition } from "./examDefinition";

export type BandConfidence = "low" | "medium" | "high";

export interface ScoreBand {
  low: number;
  high: number;
  mid: number;
  confidence: BandConfidence;
}

// One standard error each way: the band is where the score most likely lies, not a guarantee.
const Z = 1;
// Below 20 answers one lucky guess moves the score by more than 25 points; from 60 the band is
// about a hundred points wide at most.
const MEDIUM_FROM = 20;
const HIGH_FROM = 60;

/**
 * The score range that an accuracy over a number of answers points to. The accuracy maps linearly
 * onto the exam's scale; the range is the Wilson interval of the accuracy, which stays inside 0 to 1
 * and keeps a width at 0 % and 100 %, where a plain standard error would shrink to nothing.
 */
export function scoreBand(exam: ExamDefinition, accuracy: number, answered: number): ScoreBand {
  const share = Math.min(1, Math.max(0, Number.isFinite(accuracy) ? accuracy : 0));
  const toScore = (value: number) => {
    const raw = exam.scoreMin + value * (exam.scoreMax - exam.scoreMin);
    const stepped = Math.round(raw / exam.scoreStep) * exam.scoreStep;
    return Math.min(exam.scoreMax, Math.max(exam.scoreMin, stepped));
  };
  const mid = toScore(share);
  if (answered <= 0) return { low: exam.scoreMin, high: exam.scoreMax, mid, confidence: "low" };
  const z2 = Z * Z;
  const centre = (share + z2 / (2 * answered)) / (1 + z2 / answered);
  const half = (Z / (1 + z2 / answered)) * Math.sqrt((share * (1 - share)) / answered + z2 / (4 * answered ** 2));
  const confidence: BandConfidence = answered >= HIGH_FROM ? "high" : answered >= MEDIUM_FROM ? "medium" : "low";
  return {
    low: Math.min(mid, toScore(centre - half)),
    high: Math.max(mid, toScore(centre + half)),
    mid,
    confidence,
  };
}
