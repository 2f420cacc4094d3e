import { bandForScore, type ExamDefinition } from "@/studyCore/examDefinition";
import type { AnswerFact } from "./answerFacts";

const MIN_ANSWERS = 5;
const MIN_SHARE = 0.6;

/**
 * With a score, its band; without one, the highest band with at least 5 answers of which
 * 60 % are right (bands need not qualify in a row), starting from the first band.
 */
export function workingBand(definition: ExamDefinition, score: number | null, facts: readonly AnswerFact[]): number {
  const first = definition.bands[0]?.band ?? 1;
  if (score !== null) return bandForScore(definition, score) ?? first;
  let band = first;
  for (const { band: candidate } of definition.bands) {
    const answers = facts.filter((fact) => fact.band === candidate);
    const right = answers.filter((fact) => fact.correct).length;
    if (answers.length >= MIN_ANSWERS && right / answers.length >= MIN_SHARE) band = candidate;
  }
  return band;
}

/** Null when nothing tells the band: no score and no answer of a known band. */
export function knownWorkingBand(
  definition: ExamDefinition,
  score: number | null,
  facts: readonly AnswerFact[],
): number | null {
  const known = new Set(definition.bands.map((band) => band.band));
  if (score === null && !facts.some((fact) => fact.band !== null && known.has(fact.band))) return null;
  return workingBand(definition, score, facts);
}
