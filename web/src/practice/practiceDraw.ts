// Questions for the drill screens from the stored pools, fresh first, then replay cycles. An empty
// draw says why: the pool could not be read, or the downloaded questions are not in yet.
import {
  createReplayStore,
  drawWithReplay,
  poolClient,
  poolKey,
  runExclusive,
  type PoolClient,
  type PoolDraw,
  type ReplayStore,
} from "@/content/pools";
import type { ReadingQuestion } from "@/content/schemas";
import { markText } from "@/i18n/translate";
import { splitStem } from "@/studyCore/answer/passages";
import { dataFiles } from "@/shell/files/files";
import { EXAM_ID } from "./practiceServices";

export const IMPORTING_TEXT = markText(
  "ダウンロードした問題を取り込んでいます。少し待ってから、もう一度お試しください。",
);
export const POOL_UNREADABLE_TEXT = markText("問題プールを読み込めませんでした。もう一度お試しください。");

export type PracticeDraw = { ok: true; draw: PoolDraw } | { ok: false; message: string };

export interface DrawParts {
  pools: PoolClient;
  replay: ReplayStore;
  random(): number;
}

const defaultParts = (): DrawParts => ({
  pools: poolClient,
  replay: createReplayStore(dataFiles),
  random: Math.random,
});

export async function drawPractice(part: number, n: number, parts: DrawParts = defaultParts()): Promise<PracticeDraw> {
  const draw = await drawWithReplay(parts.pools, parts.replay, EXAM_ID, part, n, parts.random);
  if (draw.questions.length > 0) return { ok: true, draw };
  const reading = await parts.pools.read(EXAM_ID, part);
  return { ok: false, message: reading.ok ? IMPORTING_TEXT : POOL_UNREADABLE_TEXT };
}

/**
 * Every question of the drawn question's passage, in pool order, so a passage with several blanks
 * is asked whole; the others are marked used, so fresh draws do not bring the passage back blank
 * by blank. A question without a passage, or a pool that cannot be read, gives the question alone.
 */
export async function passageSet(
  question: ReadingQuestion,
  pools: PoolClient = poolClient,
): Promise<ReadingQuestion[]> {
  const passage = splitStem(question.stem).passage;
  if (passage === null) return [question];
  return runExclusive(poolKey(EXAM_ID, question.part), async () => {
    const reading = await pools.read(EXAM_ID, question.part);
    if (!reading.ok) return [question];
    const set = reading.pool.questions.filter((candidate) => splitStem(candidate.stem).passage === passage);
    if (!set.some((candidate) => candidate.id === question.id)) return [question];
    const used = new Set(reading.pool.usedIds);
    const newlyUsed = set.map((candidate) => candidate.id).filter((id) => !used.has(id));
    if (newlyUsed.length > 0) await pools.save({ ...reading.pool, usedIds: [...reading.pool.usedIds, ...newlyUsed] });
    return set;
  });
}
