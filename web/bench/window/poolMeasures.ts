// Runs inside the application's own window, injected by the benchmark driver: a pool of
// 10,000 questions saved and loaded through the real pool commands, the pool client and the
// bridge, beside a plain JSON.parse of the same pool text in the page. Each answers a median in ms.
import { createPoolClient } from "../../src/content/pools/poolClient";
import { IpcBridge } from "../../src/shell/ipc/bridge";
import { BENCH_PART, generatePool } from "../generatePool";

declare global {
  interface Window {
    __quillPoolBench?: typeof measures;
  }
}

const client = createPoolClient((command, args, argsJson) => IpcBridge.invoke(command, args, argsJson));
const pool = generatePool();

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
    const read = await client.read("toeic-lr", BENCH_PART);
    if (!read.ok || read.pool.questions.length !== pool.questions.length)
      return { ms: -1, questions: read.pool.questions.length };
    return {
      ms: await medianMs(rounds, () => client.load("toeic-lr", BENCH_PART)),
      questions: read.pool.questions.length,
    };
  },
  plainParse(rounds: number) {
    const text = JSON.stringify(pool);
    return medianMs(rounds, () => JSON.parse(text));
  },
};

window.__quillPoolBench = measures;
