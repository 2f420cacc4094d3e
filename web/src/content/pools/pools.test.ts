import { createPoolClient } from "./poolClient";
import { runExclusive } from "./keyedQueue";
import { mergeQuestions } from "./poolOperations";
import { sameData } from "./sameData";

const q = (id: string) => ({
  id,
  part: 5,
  stem: "s",
  choices: [
    { key: "A", text: "a" },
    { key: "B", text: "b" },
  ],
  answer: "A",
});

describe("question pools", () => {
  it("run tasks of one key one after another, a failure reaching only its own caller", async () => {
    const order: string[] = [];
    let release = () => {};
    const first = runExclusive("pool:toeic-lr:5", () =>
      new Promise<void>((resolve) => (release = resolve)).then(() => order.push("first")),
    );
    const failing = runExclusive("pool:toeic-lr:5", async () => {
      order.push("second");
      throw "save failed";
    });
    const third = runExclusive("pool:toeic-lr:5", async () => order.push("third"));
    const other = runExclusive("pool:toeic-lr:6", async () => order.push("other key"));
    await other;
    release();
    await first;
    await expect(failing).rejects.toBe("save failed");
    await third;
    expect(order).toEqual(["other key", "first", "second", "third"]);
  });

  it.each([
    ["a failed command", () => Promise.reject("sqlite open failed: disk I/O error")],
    [
      "a pool with an invalid question",
      async () => JSON.stringify({ examId: "toeic-lr", part: 5, questions: [{ ...q("x"), choices: [] }], usedIds: [] }),
    ],
  ])("load gives the empty pool for %s", async (_, invoke) => {
    expect(await createPoolClient(invoke).load("toeic-lr", 5)).toEqual({
      examId: "toeic-lr",
      part: 5,
      questions: [],
      usedIds: [],
    });
  });

  it("merge appends only questions the pool does not hold, once each", () => {
    const pool = { examId: "toeic-lr", part: 5, questions: [q("a")], usedIds: ["a"] };
    const merged = mergeQuestions(pool, [q("a"), q("b"), q("b"), q("c")]);
    expect(merged.added).toBe(2);
    expect(merged.pool.questions.map((question) => question.id)).toEqual(["a", "b", "c"]);
  });

  it.each([
    ["keys in another order", { a: 1, b: [{ c: "x" }] }, { b: [{ c: "x" }], a: 1 }, true],
    ["a key more, nested", { b: [{ c: "x" }] }, { b: [{ c: "x", d: 1 }] }, false],
    ["one key for another", { a: 1 }, { b: 1 }, false],
    ["an array shorter", [1, 2], [1], false],
    ["an array against an object", { 0: 1 }, [1], false],
    ["null against an object", null, {}, false],
    ["a number against its text", 1, "1", false],
  ])("tells data apart: %s", (_, a, b, same) => {
    expect(sameData(a, b)).toBe(same);
    expect(sameData(b, a)).toBe(same);
  });
});
