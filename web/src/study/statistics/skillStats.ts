import type { ExamDefinition } from "../examDefinition";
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

const shareCorrect = (facts: readonly AnswerFact[]) =>
  facts.length === 0 ? null : facts.filter((fact) => fact.correct).length / facts.length;

/** Per part (ascending) and skill (taxonomy order); a skill's accuracy rests on its last `window` answers. */
export function skillStats(definition: ExamDefinition, facts: readonly AnswerFact[], window = 20): PartStat[] {
  // One pass: facts grouped by part, then by skill tag, keeping their order.
  const byPart = new Map<number, { all: AnswerFact[]; bySkill: Map<string | null, AnswerFact[]> }>();
  for (const fact of facts) {
    let part = byPart.get(fact.part);
    if (!part) byPart.set(fact.part, (part = { all: [], bySkill: new Map() }));
    part.all.push(fact);
    const bucket = part.bySkill.get(fact.skill);
    if (bucket) bucket.push(fact);
    else part.bySkill.set(fact.skill, [fact]);
  }
  const parts = Object.keys(definition.skills)
    .map(Number)
    .sort((a, b) => a - b);
  return parts.map((part) => {
    const grouped = byPart.get(part);
    const partFacts = grouped?.all ?? [];
    let tagged = 0;
    const skills = definition.skills[part].map((skill) => {
      const skillFacts = grouped?.bySkill.get(skill.id) ?? [];
      tagged += skillFacts.length;
      const recent = skillFacts.slice(-window);
      return {
        part,
        skill: skill.id,
        label: skill.label,
        answered: skillFacts.length,
        accuracy: shareCorrect(recent),
        recentAnswered: recent.length,
      };
    });
    return { part, answered: partFacts.length, accuracy: shareCorrect(partFacts), skills, untagged: partFacts.length - tagged };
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
