// @vitest-environment node
// The pool client's own share of loading and saving a 10,000-question pool, over an in-memory
// stand-in for the pool commands that answers the pool's text at once, beside a plain JSON.parse
// of that text. The window benchmark measures the same through the real commands.
// "Again": the pool is unchanged since the client last loaded or saved it, as on every draw.
// "First": a new client, as on the first load or save of a pool after start-up.
import { bench, describe } from "vitest";
import { createPoolClient } from "../src/content/pools/poolClient";
import { BENCH_PART, generatePool } from "./generatePool";

const pool = generatePool();
const text = JSON.stringify(pool);
const invoke = async (command: string) => (command === "quill_pool_load" ? text : null);
const client = createPoolClient(invoke);
await client.load("toeic-lr", BENCH_PART);

describe("question pool of 10,000 questions", () => {
  bench("plain JSON.parse of the pool text", () => {
    JSON.parse(text);
  });
  bench("load again", async () => {
    await client.load("toeic-lr", BENCH_PART);
  });
  bench("load first", async () => {
    await createPoolClient(invoke).load("toeic-lr", BENCH_PART);
  });
  bench("save again", async () => {
    await client.save(pool);
  });
  bench("save first", async () => {
    await createPoolClient(invoke).save(pool);
  });
});
