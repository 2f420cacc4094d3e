import { z } from "zod";
import { readingContent } from "@/content/accessors";
import type { ListeningQuestion, ReadingQuestion } from "@/content/schemas";
import { createMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { createDataFiles } from "@/shell/files/dataFiles";
import {
  drawFreshQuestions,
  drawWithReplay,
  pickListening,
  recordReplayOutcomes,
  removeQuestions,
  replayDraw,
  upsertQuestions,
} from "./draws";
import { parseJsonReply } from "./jsonReply";
import { createPoolClient } from "./poolClient";
import { createReplayStore, initialReplayState, type ReplayState } from "./replayStore";
import { seedBuiltInPools } from "./seeding";
import { createMemoryPools } from "./testing";

const q = (id: string, extra: Partial<ReadingQuestion> = {}): ReadingQuestion => ({
  id,
  part: 5,
  stem: `stem ${id}`,
  choices: [
    { key: "A", text: "a" },
    { key: "B", text: "b" },
  ],
  answer: "A",
  ...extra,
});
const ids = (questions: readonly { id: string }[]) => questions.map((question) => question.id);
const first = () => 0; // Fisher–Yates with 0 rotates; enough to keep the cases readable
const pool = (fresh: number, used: number) => {
  const questions = [
    ...Array.from({ length: used }, (_, i) => q(`u${i}`)),
    ...Array.from({ length: fresh }, (_, i) => q(`f${i}`)),
  ];
  return { examId: "toeic-lr", part: 5, questions, usedIds: ids(questions.slice(0, used)) };
};

function setup(stored: { fresh: number; used: number }, replay?: ReplayState) {
  const pools = createMemoryPools();
  const { questions, usedIds } = pool(stored.fresh, stored.used);
  for (const question of questions) pools.store(question, usedIds.includes(question.id));
  const bridge = createMemoryBridge(replay ? { ".quill/study-replay-5.json": JSON.stringify(replay) } : {});
  const files = createDataFiles(bridge.invoke);
  return { pools, client: createPoolClient(pools.invoke), replay: createReplayStore(files), bridge };
}

describe("drawing from a pool", () => {
  it.each([
    {
      name: "3 fresh of 13, 5 asked: the fresh ones, then 2 replayed in a new cycle 2",
      stored: { fresh: 3, used: 10 },
      replay: undefined,
      n: 5,
      expected: { fresh: 3, count: 5, cycle: 2, cycleStarted: true },
    },
    {
      name: "2 used only, 5 asked: the 2 and no more",
      stored: { fresh: 0, used: 2 },
      replay: undefined,
      n: 5,
      expected: { fresh: 0, count: 2, cycle: 2, cycleStarted: true },
    },
    {
      name: "every used one served in cycle 2: cycle 3 begins",
      stored: { fresh: 0, used: 3 },
      replay: { part: 5, cycle: 2, served: ["u0", "u1", "u2"], missed: [] },
      n: 2,
      expected: { fresh: 0, count: 2, cycle: 3, cycleStarted: true },
    },
    {
      name: "enough fresh ones: no replay at all",
      stored: { fresh: 4, used: 1 },
      replay: undefined,
      n: 4,
      expected: { fresh: 4, count: 4, cycle: null, cycleStarted: false },
    },
  ])("$name", async ({ stored, replay, n, expected }) => {
    const { client, replay: store } = setup(stored, replay);
    const draw = await drawWithReplay(client, store, "toeic-lr", 5, n, Math.random);
    expect({
      fresh: draw.fresh,
      count: draw.questions.length,
      cycle: draw.cycle,
      cycleStarted: draw.cycleStarted,
    }).toEqual(expected);
    expect(new Set(ids(draw.questions)).size).toBe(draw.questions.length);
    expect(draw.total).toBe(stored.fresh + stored.used);
    // The fresh ones are now marked used in the database.
    expect((await client.load("toeic-lr", 5)).usedIds.length).toBe(stored.used + draw.fresh);
  });

  it("serves missed questions first when a new cycle begins", () => {
    const state = { part: 5, cycle: 2, served: ["u0", "u1", "u2", "u3"], missed: ["u3", "u1"] };
    const drawn = replayDraw(pool(0, 4), state, 2, Math.random, new Set());
    expect(new Set(ids(drawn.questions))).toEqual(new Set(["u1", "u3"]));
    expect(drawn.state).toMatchObject({ cycle: 3, served: ids(drawn.questions) });
  });

  it("keeps an id missed until it is answered right", () => {
    let state = initialReplayState(5);
    state = recordReplayOutcomes(state, [
      { id: "a", correct: false },
      { id: "b", correct: false },
      { id: "a", correct: false },
    ]);
    expect(state.missed).toEqual(["a", "b"]);
    expect(recordReplayOutcomes(state, [{ id: "a", correct: true }]).missed).toEqual(["b"]);
  });

  it("ignores a replay file written for another part", async () => {
    const { replay } = setup({ fresh: 0, used: 0 }, { part: 6, cycle: 4, served: ["x"], missed: [] });
    expect(await replay.load(5)).toEqual(initialReplayState(5));
  });

  it("never hands out one fresh question to two draws started together", async () => {
    const { client } = setup({ fresh: 6, used: 0 });
    const draws = await Promise.all([1, 2, 3].map(() => drawFreshQuestions(client, "toeic-lr", 5, 2)));
    expect(new Set(draws.flatMap(ids)).size).toBe(6);
  });

  it("upserts in place and removes questions with their marks", () => {
    const stored = pool(2, 1);
    const { pool: upserted, added } = upsertQuestions(stored, [q("f0", { stem: "new" }), q("n1"), q("n1")]);
    expect([ids(upserted.questions), added, upserted.questions[1].stem]).toEqual([["u0", "f0", "f1", "n1"], 1, "new"]);
    expect(removeQuestions(upserted, new Set(["u0", "n1"]))).toMatchObject({
      usedIds: [],
      questions: [{ id: "f0" }, { id: "f1" }],
    });
  });
});

describe("the pool client", () => {
  it("leaves out a stored question that fails its check and keeps the rest of the pool", async () => {
    const pools = createMemoryPools();
    pools.store(q("good"), true);
    pools.store({ ...q("bad"), choices: [] }, true);
    pools.store(q("also-good"));
    const reading = await createPoolClient(pools.invoke).read("toeic-lr", 5);
    expect(reading.ok).toBe(true);
    expect(ids(reading.pool.questions)).toEqual(["good", "also-good"]);
    expect(reading.pool.usedIds).toEqual(["good"]);
  });

  // A load passes over questions whose text an earlier check gave; a row changed in the store since
  // must still come to the check.
  it.each([
    ["a row damaged since", { choices: [] }, ["good", "also-good"], ["good"]],
    ["a row given a field the schema does not know", { note: "kept out" }, ["good", "changed", "also-good"], ["good"]],
  ])("checks %s the last load", async (_, change, expectedIds, usedIds) => {
    const pools = createMemoryPools();
    pools.store(q("good"), true);
    pools.store(q("changed"));
    pools.store(q("also-good"));
    const client = createPoolClient(pools.invoke);
    const first = await client.load("toeic-lr", 5);
    expect(await client.load("toeic-lr", 5)).toEqual(first);
    Object.assign(pools.rows[1], change);
    const reading = await client.read("toeic-lr", 5);
    expect(reading.ok).toBe(true);
    expect(ids(reading.pool.questions)).toEqual(expectedIds);
    expect(reading.pool.questions).toEqual(first.questions.filter((question) => expectedIds.includes(question.id)));
    expect(reading.pool.usedIds).toEqual(usedIds);
  });

  it("never writes back a pool whose read failed", async () => {
    const { pools, client } = setup({ fresh: 2, used: 1 });
    pools.failing.load = 1;
    expect(await drawFreshQuestions(client, "toeic-lr", 5, 2)).toEqual([]);
    expect(pools.saves).toEqual([]);
    expect((await client.load("toeic-lr", 5)).usedIds).toEqual(["u0"]);
  });

  it("removes only the questions it is told to, with their marks", async () => {
    const { client } = setup({ fresh: 2, used: 2 });
    const stored = await client.load("toeic-lr", 5);
    await client.save({ ...stored, questions: [], usedIds: [] });
    expect(ids((await client.load("toeic-lr", 5)).questions)).toEqual(["u0", "u1", "f0", "f1"]);
    await client.save(removeQuestions(stored, new Set(["u1", "f0"])), { removeIds: ["u1", "f0"] });
    expect(await client.load("toeic-lr", 5)).toMatchObject({
      usedIds: ["u0"],
      questions: [{ id: "u0" }, { id: "f1" }],
    });
  });

  it("refuses to save a question that fails its check, before calling the shell", async () => {
    const pools = createMemoryPools();
    const save = createPoolClient(pools.invoke).save({
      examId: "toeic-lr",
      part: 5,
      questions: [q("x", { answer: "E" })],
      usedIds: [],
    });
    await expect(save).rejects.toThrow(
      "スキーマ検証失敗: questions.0.answer: answer は choices のいずれかの key と一致する必要があります",
    );
    expect(pools.saves).toEqual([]);
  });

  // A save passes over questions whose text an earlier check gave; changing a saved question in
  // place must still bring it to the check.
  it.each([
    [
      "a wrong answer",
      { answer: "E" },
      "questions.1.answer: answer は choices のいずれかの key と一致する必要があります",
    ],
    ["too few choices", { choices: [{ key: "A", text: "a" }] }, "questions.1.choices: 選択肢は 2 つ以上必要です"],
    ["a non-whole difficulty", { difficulty: 2.5 }, "questions.1.difficulty: 整数が必要です"],
  ])("refuses a question changed to %s after it was saved", async (_, change, issue) => {
    const pools = createMemoryPools();
    const client = createPoolClient(pools.invoke);
    const changed = q("b");
    const stored = { examId: "toeic-lr", part: 5, questions: [q("a"), changed], usedIds: [] };
    await client.save(stored);
    Object.assign(changed, change);
    await expect(client.save(stored)).rejects.toThrow(`スキーマ検証失敗: ${issue}`);
    expect(pools.saves.length).toBe(1);
  });

  it("refuses a question changed after it was loaded, and saves it once mended", async () => {
    const pools = createMemoryPools();
    pools.store(q("a"));
    pools.store(q("b"));
    const client = createPoolClient(pools.invoke);
    const loaded = await client.load("toeic-lr", 5);
    Object.assign(loaded.questions[1], { answer: "E" });
    await expect(client.save(loaded)).rejects.toThrow(
      "スキーマ検証失敗: questions.1.answer: answer は choices のいずれかの key と一致する必要があります",
    );
    Object.assign(loaded.questions[1], { answer: "A", stem: "mended" });
    await client.save(loaded);
    expect(pools.saves).toEqual([{ ...loaded, questions: [q("a"), { ...q("b"), stem: "mended" }] }]);
  });

  it("sends each save the pool as its full check gives it, fields unknown to the schema left out", async () => {
    const pools = createMemoryPools();
    const client = createPoolClient(pools.invoke);
    const stored = { examId: "toeic-lr", part: 5, questions: [q("a"), q("b")], usedIds: ["a"] };
    await client.save(stored);
    await client.save({ ...stored, usedIds: ["a", "b"] }, { removeIds: ["c"] });
    Object.assign(stored.questions[1], { note: "not a question field" });
    await client.save(stored);
    const questions = [q("a"), q("b")];
    expect(pools.saves).toEqual([
      { examId: "toeic-lr", part: 5, questions, usedIds: ["a"] },
      { examId: "toeic-lr", part: 5, questions, usedIds: ["a", "b"], removeIds: ["c"] },
      { examId: "toeic-lr", part: 5, questions, usedIds: ["a"] },
    ]);
  });
});

const builtIn = await readingContent("ja");

describe("seeding the built-in reading pools", () => {
  it("fills an empty pool keeping its marks, and a draw running alongside is never undone", async () => {
    const { client, pools } = setup({ fresh: 0, used: 0 });
    const seeding = seedBuiltInPools(client, "ja");
    const drawn = await drawFreshQuestions(client, "toeic-lr", 5, 3);
    await seeding;
    const stored = await client.load("toeic-lr", 5);
    expect(stored.questions.length).toBe(builtIn[0].questions.length);
    // The draw ran after the seeding of its part in the queue, so it drew the seeded questions.
    expect(stored.usedIds).toEqual(ids(drawn));
    expect(drawn.length).toBe(3);
    expect(pools.saves.length).toBe(4);
  });

  it("never undoes the marks of a draw that runs while it updates a stored pool", async () => {
    const pools = createMemoryPools();
    for (const question of builtIn[0].questions) pools.store({ ...question, explanation: "古い解説" });
    const client = createPoolClient(pools.invoke);
    const [, drawn] = await Promise.all([seedBuiltInPools(client, "ja"), drawFreshQuestions(client, "toeic-lr", 5, 3)]);
    const stored = await client.load("toeic-lr", 5);
    expect(stored.usedIds).toEqual(ids(drawn));
    expect(stored.questions[0].explanation).toBe(builtIn[0].questions[0].explanation);
  });

  it("makes stored explanations follow the language where the overlay has one", async () => {
    const { client } = setup({ fresh: 0, used: 0 });
    await seedBuiltInPools(client, "ja");
    await seedBuiltInPools(client, "ko");
    const korean = (await readingContent("ko"))[0].questions[0];
    const stored = (await client.load("toeic-lr", 5)).questions[0];
    expect(stored.explanation).toBe(korean.explanation);
    expect(stored.explanation).not.toBe(builtIn[0].questions[0].explanation);
  });
});

describe("JSON replies", () => {
  const Empty = z.object({});
  it.each([
    ["a fenced json reply", "```json\n{}\n```", { ok: {} }],
    ["plain text with blanks", "  {}  ", { ok: {} }],
    ["a fence followed by more text", "```json\n{}\n```\nmore", { error: "JSON parse 失敗: " }],
    ["a value the schema refuses", "[]", { error: "スキーマ検証失敗: " }],
  ])("%s", (_, text, expected) => {
    if ("ok" in expected) expect(parseJsonReply(Empty, text)).toEqual(expected.ok);
    else expect(() => parseJsonReply(Empty, text)).toThrow(expected.error);
  });
});

describe("listening picks", () => {
  it("keeps the questions of one set together in their order", () => {
    const listening = (id: string, setId?: string, setNo?: number): ListeningQuestion => ({
      ...q(id),
      part: 3,
      script: "W: Hello.",
      ...(setId ? { setId, setNo } : {}),
    });
    const questions = [listening("s3", "set", 3), listening("x"), listening("s1", "set", 1), listening("s2", "set", 2)];
    expect(ids(pickListening(questions, 3, { sets: 1, singles: 2 }, new Set(), first))).toEqual(["s1", "s2", "s3"]);
    expect(ids(pickListening(questions, 3, { sets: 1, singles: 2 }, new Set(["s2"]), first))).toEqual(["x"]);
  });
});
