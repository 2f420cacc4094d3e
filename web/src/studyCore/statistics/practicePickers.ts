import type { AnswerFact } from "./answerFacts";

export type RandomSource = () => number;

export interface PracticeCandidate {
  id: string;
  part: number;
  skill?: string | null;
  difficulty?: number | null;
}

export interface Miss {
  questionId: string;
  part: number;
  skill: string;
  band: number | null;
}

/** Latest answers that were wrong and carry a skill, newest first. */
export function recentMisses(facts: readonly AnswerFact[], limit = 10): Miss[] {
  const seen = new Set<string>();
  const misses: Miss[] = [];
  for (let i = facts.length - 1; i >= 0 && misses.length < limit; i -= 1) {
    const fact = facts[i];
    if (seen.has(fact.questionId)) continue;
    seen.add(fact.questionId);
    if (!fact.correct && fact.skill) {
      misses.push({ questionId: fact.questionId, part: fact.part, skill: fact.skill, band: fact.band });
    }
  }
  return misses;
}

/** Smaller is preferred: one step above the band, then at it, two above, one below, then by distance. */
export function difficultyRank(difficulty: number | null | undefined, band: number): number {
  if (typeof difficulty !== "number") return 9;
  switch (difficulty - band) {
    case 1:
      return 0;
    case 0:
      return 1;
    case 2:
      return 2;
    case -1:
      return 3;
    default:
      return 4 + Math.abs(difficulty - band);
  }
}

/** Fisher–Yates over a copy. */
export function shuffled<T>(list: readonly T[], random: RandomSource): T[] {
  const copy = [...list];
  for (let i = copy.length - 1; i >= 1; i -= 1) {
    const j = Math.floor(random() * (i + 1));
    [copy[i], copy[j]] = [copy[j], copy[i]];
  }
  return copy;
}

const sortedBy = <T>(list: T[], key: (item: T) => number) => list.sort((a, b) => key(a) - key(b));

export interface SkillQuestionRequest {
  part: number;
  skill: string;
  band: number;
  count: number;
  answeredIds: ReadonlySet<string>;
  random: RandomSource;
}

/** Unanswered questions at a good difficulty first; equal scores stay in random order. */
export function pickSkillQuestions<T extends PracticeCandidate>(
  candidates: readonly T[],
  request: SkillQuestionRequest,
): T[] {
  const kept = candidates.filter((candidate) => candidate.part === request.part && candidate.skill === request.skill);
  const score = (candidate: T) => {
    const rank = difficultyRank(candidate.difficulty, request.band);
    const answered = request.answeredIds.has(candidate.id);
    const tier = (rank <= 1 ? 0 : 2) + (answered ? 1 : 0);
    return tier * 100 + rank;
  };
  return sortedBy(shuffled(kept, request.random), score).slice(0, request.count);
}

export interface FollowUpOptions {
  perMiss?: number;
  answeredIds: ReadonlySet<string>;
  random: RandomSource;
}

/** Per miss, the closest unused questions of its part and skill, unanswered first. */
export function pickFollowUps<T extends PracticeCandidate>(
  candidates: readonly T[],
  misses: readonly Miss[],
  { perMiss = 1, answeredIds, random }: FollowUpOptions,
): T[] {
  const used = new Set(misses.map((miss) => miss.questionId));
  const picked: T[] = [];
  for (const miss of misses) {
    if (!miss.skill) continue;
    const pool = candidates.filter(
      (candidate) => candidate.part === miss.part && candidate.skill === miss.skill && !used.has(candidate.id),
    );
    const distance = (candidate: T) =>
      typeof candidate.difficulty === "number" && typeof miss.band === "number"
        ? Math.abs(candidate.difficulty - miss.band)
        : 9;
    const ordered = sortedBy(
      shuffled(pool, random),
      (candidate) => (answeredIds.has(candidate.id) ? 1000 : 0) + distance(candidate),
    );
    for (const candidate of ordered.slice(0, perMiss)) {
      used.add(candidate.id);
      picked.push(candidate);
    }
  }
  return picked;
}

/** How many follow-ups the misses can get: per (part, skill), the smaller of needed and available. */
export function countFollowUps(candidates: readonly PracticeCandidate[], misses: readonly Miss[], perMiss = 1): number {
  const missedIds = new Set(misses.map((miss) => miss.questionId));
  const needed = new Map<string, number>();
  for (const miss of misses) {
    if (!miss.skill) continue;
    const key = `${miss.part}\u0000${miss.skill}`;
    needed.set(key, (needed.get(key) ?? 0) + perMiss);
  }
  let total = 0;
  for (const [key, count] of needed) {
    const available = candidates.filter(
      (candidate) =>
        candidate.skill && `${candidate.part}\u0000${candidate.skill}` === key && !missedIds.has(candidate.id),
    ).length;
    total += Math.min(count, available);
  }
  return total;
}
