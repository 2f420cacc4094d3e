// Questions for the drill screens from the stored pools, fresh first, then replay cycles. An empty
// draw says why: the pool could not be read, or the downloaded questions are not in yet.
import {
  createReplayStore,
  drawWithReplay,
  poolClient,
  type PoolClient,
  type PoolDraw,
  type ReplayStore,
} from "@/content/pools";
import { markText } from "@/i18n/translate";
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
