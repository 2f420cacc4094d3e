// Drawing questions from a pool: fresh ones first, and once a part runs dry, replay cycles over the
// questions already served, the ones last answered wrongly first. Every shuffle here is Fisher–Yates
// on a copy, so the caller's arrays are never reordered.
import type { ListeningQuestion, QuestionPool, ReadingQuestion } from "@/content/schemas";
import { poolKey, runExclusive } from "./keyedQueue";
import type { PoolClient } from "./poolClient";
import type { ReplayState, ReplayStore } from "./replayStore";

export type Random = () => number;

export function shuffle<T>(items: readonly T[], random: Random): T[] {
  const copy = [...items];
  for (let i = copy.length - 1; i > 0; i -= 1) {
    const j = Math.floor(random() * (i + 1));
    [copy[i], copy[j]] = [copy[j], copy[i]];
  }
  return copy;
}

export function unusedQuestions(pool: QuestionPool): ReadingQuestion[] {
  const used = new Set(pool.usedIds);
  return pool.questions.filter((question) => !used.has(question.id));
}

export function drawFresh(pool: QuestionPool, n: number): { questions: ReadingQuestion[]; pool: QuestionPool } {
  const questions = unusedQuestions(pool).slice(0, Math.max(0, n));
  return { questions, pool: { ...pool, usedIds: [...pool.usedIds, ...questions.map((question) => question.id)] } };
}

/** Replaces stored questions of the same id in place and appends the others in their order. */
export function upsertQuestions(
  pool: QuestionPool,
  questions: readonly ReadingQuestion[],
): { pool: QuestionPool; added: number } {
  const incoming = new Map(questions.map((question) => [question.id, question]));
  const stored = pool.questions.map((question) => incoming.get(question.id) ?? question);
  const held = new Set(pool.questions.map((question) => question.id));
  const appended: ReadingQuestion[] = [];
  for (const question of questions) {
    if (held.has(question.id)) continue;
    held.add(question.id);
    appended.push(incoming.get(question.id)!);
  }
  return { pool: { ...pool, questions: [...stored, ...appended] }, added: appended.length };
}

export function removeQuestions(pool: QuestionPool, ids: ReadonlySet<string>): QuestionPool {
  return {
    ...pool,
    questions: pool.questions.filter((question) => !ids.has(question.id)),
    usedIds: pool.usedIds.filter((id) => !ids.has(id)),
  };
}

// Inside the pool's queue only. A pool that could not be read is neither drawn from nor written back:
// that save would clear every mark of use.
async function takeFresh(client: PoolClient, examId: string, part: number, n: number) {
  const reading = await client.read(examId, part);
  if (!reading.ok) return { questions: [] as ReadingQuestion[], pool: reading.pool };
  const drawn = drawFresh(reading.pool, n);
  if (drawn.questions.length > 0) await client.save(drawn.pool);
  return drawn;
}

/** Draws under the pool's queue, so two draws of one part never hand out the same fresh question. */
export async function drawFreshQuestions(
  client: PoolClient,
  examId: string,
  part: number,
  n: number,
): Promise<ReadingQuestion[]> {
  return runExclusive(poolKey(examId, part), async () => (await takeFresh(client, examId, part, n)).questions);
}

export interface PoolDraw {
  questions: ReadingQuestion[];
  fresh: number;
  cycle: number | null;
  cycleStarted: boolean;
  total: number;
}

export function recordReplayOutcomes(
  state: ReplayState,
  results: readonly { id: string; correct: boolean }[],
): ReplayState {
  const missed = [...state.missed];
  for (const { id, correct } of results) {
    const at = missed.indexOf(id);
    if (correct && at >= 0) missed.splice(at, 1);
    if (!correct && at < 0) missed.push(id);
  }
  return { ...state, missed };
}

export function replayDraw(
  pool: QuestionPool,
  state: ReplayState,
  n: number,
  random: Random,
  exclude: ReadonlySet<string>,
): { questions: ReadingQuestion[]; state: ReplayState; cycleStarted: boolean } {
  const used = new Set(pool.usedIds);
  const candidates = pool.questions.filter((question) => used.has(question.id) && !exclude.has(question.id));
  if (n <= 0 || candidates.length === 0) return { questions: [], state, cycleStarted: false };

  let next: ReplayState = state;
  let cycleStarted = false;
  if (next.cycle < 2) {
    next = { ...next, cycle: 2, served: [] };
    cycleStarted = true;
  }
  const drawn: ReadingQuestion[] = [];
  const missed = new Set(next.missed);
  while (drawn.length < n) {
    const served = new Set(next.served);
    const taken = new Set(drawn.map((question) => question.id));
    const available = candidates.filter((question) => !served.has(question.id) && !taken.has(question.id));
    if (available.length === 0) {
      if (drawn.length >= candidates.length) break;
      next = { ...next, cycle: next.cycle + 1, served: [] };
      cycleStarted = true;
      continue;
    }
    const ordered = [
      ...shuffle(
        available.filter((question) => missed.has(question.id)),
        random,
      ),
      ...shuffle(
        available.filter((question) => !missed.has(question.id)),
        random,
      ),
    ].slice(0, n - drawn.length);
    drawn.push(...ordered);
    next = { ...next, served: [...next.served, ...ordered.map((question) => question.id)] };
  }
  return { questions: drawn, state: next, cycleStarted };
}

/**
 * Fresh questions first; when too few remain, used ones are served again in replay cycles. The whole
 * draw, replay state included, is one task of the pool's queue, so no concurrent save comes between.
 */
export async function drawWithReplay(
  client: PoolClient,
  replay: ReplayStore,
  examId: string,
  part: number,
  n: number,
  random: Random,
): Promise<PoolDraw> {
  return runExclusive(poolKey(examId, part), async () => {
    const { questions: fresh, pool } = await takeFresh(client, examId, part, n);
    const result: PoolDraw = {
      questions: fresh,
      fresh: fresh.length,
      cycle: null,
      cycleStarted: false,
      total: pool.questions.length,
    };
    if (fresh.length >= n) return result;

    const state = await replay.load(part);
    const freshIds = new Set(fresh.map((question) => question.id));
    const replayed = replayDraw(pool, state, n - fresh.length, random, freshIds);
    if (replayed.questions.length === 0) return result;
    await replay.save(replayed.state);
    return {
      ...result,
      questions: [...fresh, ...replayed.questions],
      cycle: replayed.state.cycle,
      cycleStarted: replayed.cycleStarted,
    };
  });
}

type PartQuestion = { id: string; part: number };

/** n questions of the part, from the fresh ones when there are enough, else from all of the part. */
export function pickQuestions<Q extends PartQuestion>(
  questions: readonly Q[],
  part: number,
  n: number,
  exclude: ReadonlySet<string>,
  random: Random,
): Q[] {
  const ofPart = questions.filter((question) => question.part === part);
  const fresh = ofPart.filter((question) => !exclude.has(question.id));
  return shuffle(fresh.length >= n ? fresh : ofPart, random).slice(0, n);
}

/** Questions that share one recording stay together, in their order within the set. */
export function pickListening(
  questions: readonly ListeningQuestion[],
  part: number,
  counts: { sets: number; singles: number },
  exclude: ReadonlySet<string>,
  random: Random,
): ListeningQuestion[] {
  const groups: ListeningQuestion[][] = [];
  const bySet = new Map<string, ListeningQuestion[]>();
  for (const question of questions.filter((q) => q.part === part)) {
    if (question.setId === undefined) {
      groups.push([question]);
      continue;
    }
    const group = bySet.get(question.setId);
    if (group) group.push(question);
    else {
      const created = [question];
      bySet.set(question.setId, created);
      groups.push(created);
    }
  }
  for (const group of bySet.values()) group.sort((a, b) => (a.setNo ?? 0) - (b.setNo ?? 0));

  const isSet = (group: ListeningQuestion[]) => group[0].setId !== undefined;
  if (!groups.some(isSet)) return pickQuestions(questions, part, counts.singles, exclude, random);

  const sets = groups.filter(isSet);
  const freshSets = sets.filter((group) => group.every((question) => !exclude.has(question.id)));
  if (freshSets.length > 0) return shuffle(freshSets, random).slice(0, counts.sets).flat();
  const freshSingles = groups.filter((group) => !isSet(group) && !exclude.has(group[0].id));
  if (freshSingles.length > 0) return shuffle(freshSingles, random).slice(0, counts.singles).flat();
  return shuffle(sets, random).slice(0, counts.sets).flat();
}
