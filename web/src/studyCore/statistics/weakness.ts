import type { EventRecord } from "@/record/eventRecord";
import { toeicLr } from "@/studyCore/examDefinition";
import { findSkill } from "@/studyCore/skillTaxonomy";
import { answerFacts, type AnswerFact } from "./answerFacts";
import { currentScore, progressSummary } from "./progressSummary";
import { perRecord } from "./perRecord";
import { statsOfTallies, tallySkills, weakSkills, type PartStat, type SkillStat } from "./skillStats";
import { knownWorkingBand, workingBand } from "./workingBand";

export interface WeaknessAnalysis {
  facts: readonly AnswerFact[];
  stats: PartStat[];
  weak: SkillStat[];
  band: number;
}

// The skill tallies of the whole record, carried over the answers of appended records only.
const recordTallies = perRecord(
  (events) => tallySkills(answerFacts(events)),
  (previous, events) => tallySkills(answerFacts(events), previous.window, previous),
);

export function weaknessAnalysis(events: readonly EventRecord[], limit = 3): WeaknessAnalysis {
  const facts = answerFacts(events);
  const stats = statsOfTallies(toeicLr, recordTallies(events));
  return {
    facts,
    stats,
    weak: weakSkills(stats, limit),
    band: workingBand(toeicLr, currentScore(progressSummary(events)), facts),
  };
}

/** The band review and the daily set work at; nothing when the record does not tell it. */
export function studyBand(events: readonly EventRecord[]): number | null {
  const score = currentScore(progressSummary(events));
  // A score alone tells the band; the answers are not worth gathering then.
  return knownWorkingBand(toeicLr, score, score === null ? answerFacts(events) : []);
}

export interface WeaknessDigest {
  band: { band: number; label: string } | null;
  weak: Array<{ part: number; label: string; accuracy: number | null; recentAnswered: number; answered: number }>;
  answered: number;
}

/** The analysis reduced to what the tutor chat puts into its context. */
export function weaknessDigest(analysis: WeaknessAnalysis): WeaknessDigest {
  const band = toeicLr.bands.find((entry) => entry.band === analysis.band);
  return {
    band: band ? { band: band.band, label: band.label } : null,
    weak: analysis.weak.map(({ part, label, accuracy, recentAnswered, answered }) => ({
      part,
      label,
      accuracy,
      recentAnswered,
      answered,
    })),
    answered: analysis.facts.filter((fact) => findSkill(toeicLr.skills, fact.part, fact.skill)).length,
  };
}
