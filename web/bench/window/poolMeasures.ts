// Runs inside the application's own window, injected by the benchmark driver: a pool of
// 10,000 questions saved and loaded through the real pool commands, the pool client and the
// bridge, beside a plain JSON.parse of the same pool text in the page. Each answers a median in ms.
import { createPoolClient } from "../../src/content/pools/poolClient";
import type { QuestionPool, ReadingQuestion } from "../../src/content/schemas";
import { IpcBridge } from "../../src/shell/ipc/bridge";

declare global {
  interface Window {
    __quillPoolBench?: typeof measures;
  }
}

const client = createPoolClient((command, args) => IpcBridge.invoke(command, args));
// A part the application never uses, so the measured rows stay apart from the learner's pools.
const PART = 99;

function question(n: number): ReadingQuestion {
  return {
    id: `bench-${n.toString(36).padStart(5, "0")}`,
    part: PART,
    stem: `The quarterly figures for region ${n} were ------- than the board had expected, so the meeting was moved.`,
    choices: [
      { key: "A", text: "high" },
      { key: "B", text: "higher" },
      { key: "C", text: "highest" },
      { key: "D", text: "highly" },
    ],
    answer: "B",
    explanation: "than があるので比較級です。文の意味からも「予想より高い」が自然です。",
    difficulty: (n % 4) + 1,
    skill: "comparison",
  };
}

const pool: QuestionPool = {
  examId: "toeic-lr",
  part: PART,
  questions: Array.from({ length: 10_000 }, (_, n) => question(n)),
  usedIds: Array.from({ length: 2_500 }, (_, n) => question(n * 4).id),
};

function median(values: number[]): number {
  return [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
}

async function medianMs(rounds: number, run: () => unknown): Promise<number> {
  await run();
  const times: number[] = [];
  for (let round = 0; round < rounds; round += 1) {
    const started = performance.now();
    await run();
    times.push(performance.now() - started);
  }
  return median(times);
}

const measures = {
  /** Every save rewrites the same 10,000 rows, as a re-seeding does. */
  save: (rounds: number) => medianMs(rounds, () => client.save(pool)),
  /** Answers the number of questions read back, which must be all of them. */
  async load(rounds: number) {
    const read = await client.read("toeic-lr", PART);
    if (!read.ok || read.pool.questions.length !== pool.questions.length)
      return { ms: -1, questions: read.pool.questions.length };
    return { ms: await medianMs(rounds, () => client.load("toeic-lr", PART)), questions: read.pool.questions.length };
  },
  plainParse(rounds: number) {
    const text = JSON.stringify(pool);
    return medianMs(rounds, () => JSON.parse(text));
  },
};

window.__quillPoolBench = measures;
