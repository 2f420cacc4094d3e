import type { ExamDefinition } from "@/studyCore/examDefinition";
import type { AnswerFact } from "./answerFacts";

export interface SkillStat {
  part: number;
  skill: string;
  label: string;
  answered: number;
  /** Share correct among the recent answers, null without any. */
  accuracy: number | null;
  recentAnswered: number;
}

export interface PartStat {
  part: number;
  answered: number;
  accuracy: number | null;
  skills: SkillStat[];
  /** Answers whose skill is missing or not a skill of the part. */
  untagged: number;
}

interface Tally {
  answered: number;
  right: number;
}

interface SkillTally extends Tally {
  /** Whether each of the newest `window` answers was right, oldest first. */
  recent: boolean[];
}

/** Counts per part and skill of the facts folded so far, oldest first. */
export interface SkillTallies {
  window: number;
  /** How many facts have been folded in. */
  facts: number;
  byPart: Map<number, { tally: Tally; bySkill: Map<string | null, SkillTally> }>;
}

/** Folds facts after the first `tallies.facts` into the tallies, changing them. */
function foldFacts(tallies: SkillTallies, facts: readonly AnswerFact[]): SkillTallies {
  const { byPart, window } = tallies;
  for (let i = tallies.facts; i < facts.length; i += 1) {
    const fact = facts[i];
    let part = byPart.get(fact.part);
    if (!part) byPart.set(fact.part, (part = { tally: { answered: 0, right: 0 }, bySkill: new Map() }));
    let skill = part.bySkill.get(fact.skill);
    if (!skill) part.bySkill.set(fact.skill, (skill = { answered: 0, right: 0, recent: [] }));
    part.tally.answered += 1;
    skill.answered += 1;
    if (fact.correct) {
      part.tally.right += 1;
      skill.right += 1;
    }
    skill.recent.push(fact.correct);
    if (skill.recent.length > window) skill.recent.shift();
  }
  tallies.facts = facts.length;
  return tallies;
}

/** The tallies of `facts`; with `previous`, a copy of it carried over the facts it has not seen. */
export function tallySkills(facts: readonly AnswerFact[], window = 20, previous?: SkillTallies): SkillTallies {
  if (!previous || previous.window !== window || previous.facts > facts.length) {
    return foldFacts({ window, facts: 0, byPart: new Map() }, facts);
  }
  const byPart: SkillTallies["byPart"] = new Map();
  for (const [part, { tally, bySkill }] of previous.byPart) {
    const skills = new Map(
      Array.from(bySkill, ([skill, counts]) => [skill, { ...counts, recent: counts.recent.slice() }]),
    );
    byPart.set(part, { tally: { ...tally }, bySkill: skills });
  }
  return foldFacts({ window, facts: previous.facts, byPart }, facts);
}

/** Per part (ascending) and skill (taxonomy order); a skill's accuracy rests on its last `window` answers. */
export function skillStats(definition: ExamDefinition, facts: readonly AnswerFact[], window = 20): PartStat[] {
  return statsOfTallies(definition, tallySkills(facts, window));
}

/** The stats that the tallies tell, in the order of `skillStats`. */
export function statsOfTallies(definition: ExamDefinition, tallies: SkillTallies): PartStat[] {
  const parts = Object.keys(definition.skills)
    .map(Number)
    .sort((a, b) => a - b);
  return parts.map((part) => {
    const grouped = tallies.byPart.get(part);
    let tagged = 0;
    const skills = definition.skills[part].map((skill) => {
      const counts = grouped?.bySkill.get(skill.id);
      const answered = counts?.answered ?? 0;
      tagged += answered;
      const recent = counts?.recent ?? [];
      const recentRight = recent.filter((correct) => correct).length;
      return {
        part,
        skill: skill.id,
        label: skill.label,
        answered,
        accuracy: recent.length === 0 ? null : recentRight / recent.length,
        recentAnswered: recent.length,
      };
    });
    const { answered, right } = grouped?.tally ?? { answered: 0, right: 0 };
    return { part, answered, accuracy: answered === 0 ? null : right / answered, skills, untagged: answered - tagged };
  });
}

const WEAK_BELOW = 0.8;
const WEAK_MIN_RECENT = 3;

/** Skills below 0.8 on at least 3 recent answers, weakest first, then the better-founded first. */
export function weakSkills(stats: readonly PartStat[], limit = 3): SkillStat[] {
  return stats
    .flatMap((part) => part.skills)
    .filter(
      (stat): stat is SkillStat & { accuracy: number } =>
        stat.accuracy !== null && stat.recentAnswered >= WEAK_MIN_RECENT && stat.accuracy < WEAK_BELOW,
    )
    .sort((a, b) => a.accuracy - b.accuracy || b.recentAnswered - a.recentAnswered)
    .slice(0, limit);
}
