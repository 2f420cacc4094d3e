import { createEventRecord, type EventRecord } from "@/record/eventRecord";
import type { ReviewQuestion } from "@/record/catalogue";
import { loadReviewQueue, type ReviewLoadDeps } from "./loadReviewQueue";
import { buildReviewQueue, groupReviewUnits, reviewDailyLimit } from "./queue";
import { rehydrateReviewEvents } from "./rehydrate";
import { newReviewItemGraded, newReviewItemRecorded } from "@/studyCore/reviewEvents";
import { dueReviewItems, reviewItems } from "./schedule";

// Local midnight matters for the day's budget: pin a zone nine hours ahead of UTC.
process.env.TZ = "Asia/Tokyo";

const question = (id: string, extra: Partial<ReviewQuestion> = {}): ReviewQuestion => ({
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
const at = (record: EventRecord, ts: string): EventRecord => ({ ...record, ts });
const recorded = (q: ReviewQuestion | { id: string; part: number; ref: "bank" }, ts: string) =>
  at(newReviewItemRecorded(q, "study"), ts);
const graded = (id: string, correct: boolean, ts: string) => at(newReviewItemGraded(id, correct), ts);
const ids = (items: Array<{ question: { id: string } }>) => items.map((item) => item.question.id);

describe("review schedule", () => {
  it("is due at recording, then 1, 3, 7 and 16 days after each right grading, and graduates on the fifth", () => {
    const events = [recorded(question("q"), "2026-03-01T10:00:00Z")];
    expect(reviewItems(events)[0]).toMatchObject({ box: 0, dueAt: "2026-03-01T10:00:00.000Z", graduated: false });
    const steps: Array<[string, string]> = [
      ["2026-03-01T10:05:00Z", "2026-03-02T10:05:00.000Z"],
      ["2026-03-02T11:00:00Z", "2026-03-05T11:00:00.000Z"],
      ["2026-03-05T12:00:00Z", "2026-03-12T12:00:00.000Z"],
      ["2026-03-12T13:00:00Z", "2026-03-28T13:00:00.000Z"],
    ];
    steps.forEach(([ts, dueAt], box) => {
      events.push(graded("q", true, ts));
      expect(reviewItems(events)[0]).toMatchObject({ box: box + 1, reviews: box + 1, dueAt, lastAt: ts });
    });
    events.push(graded("q", true, "2026-03-28T14:00:00Z"));
    expect(reviewItems(events)[0]).toMatchObject({ box: 5, graduated: true });
    events.push(graded("q", true, "2026-03-29T14:00:00Z"));
    expect(reviewItems(events)[0]).toMatchObject({ box: 5, reviews: 6, graduated: true });
    expect(dueReviewItems(events, "2030-01-01T00:00:00.000Z")).toEqual([]);
  });

  it("puts a miss back in box 0, due at once; keeps the first body; ignores unknown gradings", () => {
    const events = [
      recorded(question("q", { stem: "first" }), "2026-03-01T10:00:00Z"),
      graded("q", true, "2026-03-01T10:01:00Z"),
      graded("q", true, "2026-03-02T10:00:00Z"),
      recorded(question("q", { stem: "second" }), "2026-03-03T10:00:00Z"),
      graded("nobody", false, "2026-03-03T10:00:00Z"),
      graded("q", false, "2026-03-05T10:00:00Z"),
    ];
    expect(reviewItems(events)).toEqual([
      expect.objectContaining({
        box: 0,
        reviews: 3,
        dueAt: "2026-03-05T10:00:00.000Z",
        question: expect.objectContaining({ stem: "first" }),
      }),
    ]);
  });

  it("skips an event whose ts names no instant, or that has no payload, instead of failing the whole queue", async () => {
    const events = [
      recorded(question("a"), "2026-03-01T10:00:00Z"),
      recorded(question("b"), "yesterday"),
      graded("a", true, "2026-03-01T25:00:00Z"),
      { ...recorded(question("c"), "2026-03-01T10:00:00Z"), payload: null } as unknown as EventRecord,
    ];
    expect(ids(dueReviewItems(events, "2026-03-01T12:00:00.000Z"))).toEqual(["a"]);
    const { review } = await loadReviewQueue(new Date("2026-03-01T12:00:00.000Z"), {
      readEvents: async () => events,
      sources: { readingPool: async () => [], builtInListening: () => [], downloadedListening: async () => [] },
      levelOfScore: () => ({ cefr: "B1", course: "standard" }),
    });
    expect(ids(review.items)).toEqual(["a"]);
  });

  it("leaves bank references out until they are rehydrated", () => {
    expect(reviewItems([recorded({ id: "b1", part: 5, ref: "bank" }, "2026-03-01T10:00:00Z")])).toEqual([]);
  });
});

describe("review units", () => {
  it("keeps a set together where its first due member stands, in set order", () => {
    const events = [
      recorded(question("A", { part: 3, script: "s", setId: "S", setNo: 2 }), "2026-03-01T10:00:00Z"),
      recorded(question("B"), "2026-03-01T10:01:00Z"),
      recorded(question("C", { part: 3, script: "s", setId: "S", setNo: 1 }), "2026-03-01T10:02:00Z"),
    ];
    const units = groupReviewUnits(dueReviewItems(events, "2026-03-02T00:00:00.000Z"));
    expect(units.map(ids)).toEqual([["C", "A"], ["B"]]);
  });
});

describe("the day's review queue", () => {
  const since = "2026-03-09T15:00:00.000Z"; // local midnight of 10 March in Tokyo
  const now = "2026-03-10T03:00:00.000Z";
  const sevenDue = Array.from({ length: 7 }, (_, i) => recorded(question(`q${i}`), `2026-03-01T10:0${i}:00Z`));

  it.each([
    ["foundation", 5],
    ["starter", 5],
    ["standard", 10],
    ["advanced", 10],
    [null, 10],
  ])("limits course %s to %i units a day", (course, limit) => {
    expect(reviewDailyLimit(course)).toBe(limit);
  });

  it("takes the day's room and defers the rest", () => {
    const queue = buildReviewQueue(sevenDue, { sinceIso: since, nowIso: now, band: null, dailyLimit: 5 });
    expect(queue).toMatchObject({ units: 5, deferred: 2, limit: 5, doneToday: 0, held: 0 });
  });

  it("counts a set once in done today, wrong gradings too, and only since local midnight", () => {
    const events = [
      ...sevenDue,
      recorded(question("A", { part: 3, script: "s", setId: "S", setNo: 1 }), "2026-03-01T11:00:00Z"),
      recorded(question("C", { part: 3, script: "s", setId: "S", setNo: 2 }), "2026-03-01T11:00:00Z"),
      graded("q0", true, "2026-03-09T14:59:59Z"), // before local midnight
      graded("q1", false, "2026-03-09T15:00:00Z"),
      graded("q1", false, "2026-03-09T16:00:00Z"),
      graded("A", true, "2026-03-09T16:00:00Z"),
      graded("C", false, "2026-03-09T16:00:00Z"),
    ];
    const queue = buildReviewQueue(events, { sinceIso: since, nowIso: now, band: null, dailyLimit: 5 });
    expect(queue.doneToday).toBe(2);
    // Due: q2–q6 from the start, then q1 and C again after their misses; the room is 5 − 2.
    expect(queue).toMatchObject({ units: 3, deferred: 4 });
    expect(ids(queue.items)).toEqual(["q2", "q3", "q4"]);
  });

  it("holds questions more than one step above the band, due or not", () => {
    const events = [
      recorded(question("easy", { difficulty: 2 }), "2026-03-01T10:00:00Z"),
      recorded(question("hard", { difficulty: 3 }), "2026-03-01T10:00:00Z"),
      recorded(question("later", { difficulty: 5 }), "2026-03-01T10:00:00Z"),
      graded("later", true, "2026-03-10T01:00:00Z"),
      recorded(question("plain"), "2026-03-01T10:00:00Z"),
    ];
    const band1 = buildReviewQueue(events, { sinceIso: since, nowIso: now, band: 1, dailyLimit: 10 });
    expect({ items: ids(band1.items), held: band1.held }).toEqual({ items: ["easy", "plain"], held: 2 });
    const noBand = buildReviewQueue(events, { sinceIso: since, nowIso: now, band: null, dailyLimit: 10 });
    expect(noBand.held).toBe(0);
  });
});

describe("rehydration and loading", () => {
  const listening = (id: string, extra: Partial<ReviewQuestion> = {}) =>
    question(id, { part: 3, script: "", ...extra });

  it("resolves bank references, gives soundless listening questions their sound, drops the rest", () => {
    const events = [
      recorded({ id: "bank-hit", part: 5, ref: "bank" }, "2026-03-01T10:00:00Z"),
      recorded({ id: "bank-miss", part: 5, ref: "bank" }, "2026-03-01T10:00:00Z"),
      recorded(listening("mute-hit"), "2026-03-01T10:00:00Z"),
      recorded(listening("mute-miss"), "2026-03-01T10:00:00Z"),
      recorded(listening("mute-miss"), "2026-03-02T10:00:00Z"),
      recorded(listening("heard", { script: "W: Hi." }), "2026-03-01T10:00:00Z"),
    ];
    const known: Record<string, ReviewQuestion> = {
      "bank-hit": question("bank-hit", { stem: "from the pool" }),
      "mute-hit": listening("mute-hit", { audioUrl: "https://example.test/a.mp3" }),
    };
    const { events: out, droppedIds } = rehydrateReviewEvents(events, (id) => known[id] ?? null, {
      listeningParts: [1, 2, 3, 4],
    });
    expect(droppedIds).toEqual(["mute-miss"]);
    expect(ids(reviewItems(out))).toEqual(["bank-hit", "mute-hit", "heard"]);
    expect(reviewItems(out)[0].question.stem).toBe("from the pool");
  });

  const deps = (events: EventRecord[], overrides: Partial<ReviewLoadDeps["sources"]> = {}): ReviewLoadDeps => ({
    readEvents: async () => events,
    sources: {
      readingPool: async () => [],
      builtInListening: () => [],
      downloadedListening: async () => [],
      ...overrides,
    },
    levelOfScore: (score) => (score < 550 ? { cefr: "A2", course: "starter" } : { cefr: "B1", course: "standard" }),
  });

  it("loads with the course's limit, the study band, and the downloaded bank winning over the built-in table", async () => {
    const events = [
      createEventRecord({
        context: "scoring",
        type: "estimated_score_computed",
        taskId: null,
        sessionId: null,
        ts: "2026-03-01T09:00:00Z",
        payload: { diagnosticId: "d", examId: "toeic-lr", low: 300, high: 400, mid: 350, confidence: 0.5 },
      }),
      ...sevenDueListening(),
    ];
    const readingPool = vi.fn(async () => []);
    const { review, droppedIds } = await loadReviewQueue(
      new Date("2026-03-10T03:00:00.000Z"),
      deps(events, {
        readingPool,
        builtInListening: () => [listening("L0", { script: "built-in" })],
        downloadedListening: async (part) =>
          part === 3 ? [listening("L0", { script: "downloaded" }), listening("L1", { script: "x" })] : [],
      }),
    );
    expect(review.limit).toBe(5);
    expect(ids(review.items)).toEqual(["L0", "L1"]);
    expect(review.items[0].question.script).toBe("downloaded");
    expect(droppedIds).toEqual(["L2", "L3", "L4", "L5", "L6"]);
    expect(readingPool).not.toHaveBeenCalled();
  });

  function sevenDueListening() {
    return Array.from({ length: 7 }, (_, i) => recorded(listening(`L${i}`), `2026-03-01T10:0${i}:00Z`));
  }

  it("starts the day's budget at local midnight, not UTC midnight", async () => {
    const events = [recorded(question("q"), "2026-03-01T10:00:00Z"), graded("q", false, "2026-03-09T20:00:00Z")];
    const { review } = await loadReviewQueue(new Date("2026-03-10T03:00:00.000Z"), deps(events));
    expect(review.doneToday).toBe(1);
  });

  it("fails when the study record cannot be read, rather than reporting nothing to review", async () => {
    await expect(
      loadReviewQueue(new Date(), {
        ...deps([]),
        readEvents: () => Promise.reject("read failed for .quill/audit/x.jsonl: boom"),
      }),
    ).rejects.toMatch(/read failed/);
  });
});
