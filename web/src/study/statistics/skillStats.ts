import type { ExamDefinition } from "@/study/examDefinition";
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
  /** Right among the newest `window` answers. */
  recentRight: number;
}

const newTally = (): Tally => ({ answered: 0, right: 0, recentRight: 0 });

/** Per part (ascending) and skill (taxonomy order); a skill's accuracy rests on its last `window` answers. */
export function skillStats(definition: ExamDefinition, facts: readonly AnswerFact[], window = 20): PartStat[] {
  // One pass, newest first, counting only: a skill's first `window` answers met are its recent ones.
  const byPart = new Map<number, { tally: Tally; bySkill: Map<string | null, Tally> }>();
  for (let i = facts.length - 1; i >= 0; i -= 1) {
    const fact = facts[i];
    let part = byPart.get(fact.part);
    if (!part) byPart.set(fact.part, (part = { tally: newTally(), bySkill: new Map() }));
    let skill = part.bySkill.get(fact.skill);
    if (!skill) part.bySkill.set(fact.skill, (skill = newTally()));
    if (fact.correct) {
      part.tally.right += 1;
      skill.right += 1;
      if (skill.answered < window) skill.recentRight += 1;
    }
    part.tally.answered += 1;
    skill.answered += 1;
  }
  const parts = Object.keys(definition.skills)
    .map(Number)
    .sort((a, b) => a - b);
  return parts.map((part) => {
    const grouped = byPart.get(part);
    const partTally = grouped?.tally ?? newTally();
    let tagged = 0;
    const skills = definition.skills[part].map((skill) => {
      const { answered, recentRight } = grouped?.bySkill.get(skill.id) ?? newTally();
      tagged += answered;
      const recentAnswered = Math.min(answered, window);
      return {
        part,
        skill: skill.id,
        label: skill.label,
        answered,
        accuracy: recentAnswered === 0 ? null : recentRight / recentAnswered,
        recentAnswered,
      };
    });
    const { answered, right } = partTally;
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
