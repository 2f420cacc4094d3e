import type { ReadingQuestion } from "@/content/schemas";
import { backupFileName, damagedText, foreignText, isLearnerFilePath, notJsonText, parseBackup } from "./backupFile";
import { isSyncedEvent, toSyncedEvent } from "./eligibility";
import { exportBackup } from "./exportBackup";
import { applyRestore, prepareRestore } from "./restoreBackup";
import { createTestMachine } from "./testing/testMachine";

const question = (id: string, part = 5): ReadingQuestion => ({
  id,
  part,
  stem: `The order was ------- on time (${id}).`,
  choices: [
    { key: "A", text: "ship" },
    { key: "B", text: "shipped" },
  ],
  answer: "B",
  explanation: "受け身です。",
  difficulty: 2,
  skill: "tense-voice",
});

const event = (id: string, context: string, type: string, payload: object = {}, ts = "2025-03-01T10:00:00Z") => ({
  id,
  ts,
  context,
  type,
  taskId: null,
  sessionId: null,
  payload,
});

const dayFile = (events: object[]) => `${events.map((record) => JSON.stringify(record)).join("\n")}\n`;

const ownEvents = [
  event("e-graded", "study", "study_test_graded", { testId: "t1", correctCount: 3, questionCount: 5 }),
  event("e-own-review", "review", "review_item_recorded", { question: question("own-1"), source: "study" }),
  event("e-goal", "goal", "goal_set", { targetScore: 800, deadline: "2025-09-30" }, "2025-03-02T08:00:00Z"),
];
const leftBehind = [
  event("e-signin", "account", "account_signed_in", { userId: "u", email: null, provider: "google" }),
  event("e-exported", "backup", "backup_exported", {
    fileName: "x.json",
    eventCount: 0,
    questionCount: 0,
    fileCount: 0,
  }),
  event("e-main", "ai", "ai_main_selected", { mainAi: "claude", previous: null, source: "manual" }),
];
// A review item on a bank question travels as a reference to it, as cloud sync sends it.
const bankReview = event("e-bank-review", "review", "review_item_recorded", {
  question: question("bank-1"),
  source: "study",
});
const bankReviewAsSent = {
  ...bankReview,
  payload: { question: { id: "bank-1", part: 5, ref: "bank" }, source: "study" },
};

const learnerFiles = {
  ".quill/learner/profile.json": '{"name":"Aki"}',
  ".quill/sprints/s-1.json": '{"sprintId":"s-1"}',
  ".quill/diagnostics/d-1.json": "{}",
};

function sourceMachine() {
  return createTestMachine({
    files: {
      ".quill/audit/2025-03-01.jsonl": dayFile([...ownEvents.slice(0, 2), ...leftBehind, bankReview]),
      ".quill/audit/2025-03-02.jsonl": dayFile([ownEvents[2]]),
      ...learnerFiles,
      ".quill/learner/sub/deep.json": "{}",
      ".quill/notes/n.txt": "not a learner file",
    },
    pools: [
      { examId: "toeic-lr", part: 5, questions: [question("bank-1"), question("own-1")], usedIds: ["bank-1"] },
      { examId: "toeic-lr", part: 6, questions: [question("bank-2", 6)], usedIds: [] },
    ],
    bankIds: ["bank-1", "bank-2"],
  });
}

const recordOf = (files: Map<string, string>) =>
  [...files]
    .filter(([path]) => path.startsWith(".quill/audit/"))
    .flatMap(([, text]) =>
      text
        .trim()
        .split("\n")
        .map((line) => JSON.parse(line)),
    )
    .sort((a, b) => (a.ts < b.ts ? -1 : a.ts > b.ts ? 1 : 0));

const learnerFilesOf = (files: Map<string, string>) =>
  Object.fromEntries([...files].filter(([path]) => isLearnerFilePath(path) && !path.includes("/sub/")));

async function exported() {
  const source = sourceMachine();
  const result = await exportBackup(source.machine);
  return { source, result, text: source.downloads.get(result.fileName)! };
}

describe("backup export and restore", () => {
  it("exports every good line of a day file that holds a byte that is not UTF-8", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    // The lenient read's text for a day file whose middle line had a 0xFF byte.
    const source = createTestMachine({
      files: {
        ".quill/audit/2025-03-01.jsonl": `${JSON.stringify(ownEvents[0])}\n{"id":"e-cut\uFFFD\n${JSON.stringify(ownEvents[1])}\n`,
        ".quill/audit/2025-03-02.jsonl": dayFile([ownEvents[2]]),
      },
    });
    source.unreadable.add(".quill/audit/2025-03-01.jsonl");
    const result = await exportBackup(source.machine);
    expect(JSON.parse(source.downloads.get(result.fileName)!).events).toEqual(ownEvents);
  });

  it("carries the learner's own record, questions and files to a wiped machine", async () => {
    const { source, result, text } = await exported();
    expect(result).toEqual({
      path: "/home/learner/Downloads/quillmere-vale-backup-20250304-0506.json",
      fileName: "quillmere-vale-backup-20250304-0506.json",
      events: 4,
      questions: 1,
    });
    const backup = JSON.parse(text);
    expect(Object.keys(backup)).toEqual([
      "format",
      "version",
      "createdAt",
      "preferences",
      "events",
      "questions",
      "files",
    ]);
    expect(backup.createdAt).toBe("2025-03-04T05:06:07.890Z");
    expect(backup.events).toEqual([...ownEvents.slice(0, 2), bankReviewAsSent, ownEvents[2]]);
    expect(backup.questions).toEqual([{ examId: "toeic-lr", part: 5, items: [question("own-1")] }]);
    expect(backup.files.map((f: { path: string }) => f.path).sort()).toEqual(Object.keys(learnerFiles).sort());
    expect(recordOf(source.files).at(-1)).toMatchObject({
      type: "backup_exported",
      payload: { fileName: result.fileName, eventCount: 4, questionCount: 1, fileCount: 3 },
    });

    const target = createTestMachine();
    const { plan } = await prepareRestore(text, target.machine);
    expect(plan.summary).toEqual({ events: 4, questions: 1, files: 3 });
    expect(await applyRestore(parseBackup(text), target.machine)).toEqual({ events: 4, questions: 1, files: 3 });

    const restored = recordOf(target.files);
    expect(restored.slice(0, 4)).toEqual([...ownEvents.slice(0, 2), bankReviewAsSent, ownEvents[2]]);
    expect(restored[4]).toMatchObject({
      context: "backup",
      type: "backup_restored",
      payload: { createdAt: "2025-03-04T05:06:07.890Z", addedEvents: 4, addedQuestions: 1, addedFiles: 3 },
    });
    expect(target.pools.get(5)?.questions).toEqual([question("own-1")]);
    expect(learnerFilesOf(target.files)).toEqual(learnerFiles);
    expect(target.applied).toEqual(["model:sonnet", "effort:high", "persona:thalia"]);

    // The same backup again finds nothing missing: only the settings are restored.
    const again = await prepareRestore(text, target.machine);
    expect(again.plan.summary).toEqual({ events: 0, questions: 0, files: 0 });
  });

  it("adds to a machine that holds part of the data only what it lacks, replacing nothing", async () => {
    const { text } = await exported();
    const changedGoal = { ...ownEvents[2], payload: { targetScore: 900, deadline: "2025-12-31" } };
    const target = createTestMachine({
      files: {
        ".quill/audit/2025-03-02.jsonl": dayFile([changedGoal]),
        ".quill/learner/profile.json": '{"name":"Mio"}',
      },
      pools: [{ examId: "toeic-lr", part: 5, questions: [question("own-1"), question("mine-9")], usedIds: ["own-1"] }],
    });
    const { backup, plan } = await prepareRestore(text, target.machine);
    expect(plan.summary).toEqual({ events: 3, questions: 0, files: 2 });

    await applyRestore(backup, target.machine);
    const restored = recordOf(target.files);
    expect(restored.filter((record) => record.id === "e-goal")).toEqual([changedGoal]);
    expect(restored.map((record) => record.id)).toEqual(
      expect.arrayContaining(["e-graded", "e-own-review", "e-bank-review"]),
    );
    expect(target.files.get(".quill/learner/profile.json")).toBe('{"name":"Mio"}');
    expect(target.pools.get(5)).toEqual({
      examId: "toeic-lr",
      part: 5,
      questions: [question("own-1"), question("mine-9")],
      usedIds: ["own-1"],
    });
  });

  it("confirming again after a failed restore adds nothing twice", async () => {
    const { text } = await exported();
    const target = createTestMachine();
    const { backup } = await prepareRestore(text, target.machine);
    target.failures.poolSave = 1;
    await expect(applyRestore(backup, target.machine)).rejects.toBe("sqlite tx failed: database is locked");
    await applyRestore(backup, target.machine);
    const ids = recordOf(target.files).map((record) => record.id);
    expect(ids.filter((id) => id.startsWith("e-"))).toEqual(["e-graded", "e-own-review", "e-bank-review", "e-goal"]);
    expect(target.pools.get(5)?.questions.map((q) => q.id)).toEqual(["own-1"]);
  });

  it("never saves back a pool it could not read, so its marks of use survive", async () => {
    const { text } = await exported();
    const stored = { examId: "toeic-lr", part: 5, questions: [question("mine-9")], usedIds: ["mine-9"] };
    const target = createTestMachine({ pools: [stored] });
    const { backup } = await prepareRestore(text, target.machine);
    target.failures.poolLoad = 99; // every read fails, the plan's own included
    await expect(applyRestore(backup, target.machine)).rejects.toThrow(
      "question pool toeic-lr part 5 could not be read",
    );
    expect(target.pools.get(5)).toEqual(stored);
  });

  it("never writes over a file that appeared after the plan or lies where the plan cannot see", async () => {
    const backupText = JSON.stringify({
      format: "quillmere-vale-backup",
      version: 1,
      createdAt: "2025-03-04T05:06:07.890Z",
      events: [],
      questions: [],
      files: [
        { path: ".quill/learner/late.json", content: "from backup" },
        { path: ".quill/learner/sub/deep.json", content: "from backup" },
      ],
    });
    const target = createTestMachine({ files: { ".quill/learner/sub/deep.json": "mine" } });
    const { backup, plan } = await prepareRestore(backupText, target.machine);
    expect(plan.summary.files).toBe(2);
    target.files.set(".quill/learner/late.json", "written meanwhile");

    expect(await applyRestore(backup, target.machine)).toEqual({ events: 0, questions: 0, files: 0 });
    expect(target.files.get(".quill/learner/late.json")).toBe("written meanwhile");
    expect(target.files.get(".quill/learner/sub/deep.json")).toBe("mine");
  });

  it("counts events with a bad time or payload as skipped and never writes them", async () => {
    const good = event("ok", "study", "study_test_graded", { testId: "t", correctCount: 1, questionCount: 1 });
    const backupText = JSON.stringify({
      format: "quillmere-vale-backup",
      version: 1,
      createdAt: "2025-03-04T05:06:07.890Z",
      events: [
        good,
        { ...good, id: "bad-ts", ts: "../../escape" },
        { ...good, id: "bad-date", ts: "2025-02-30T10:00:00Z" },
        { ...good, id: "no-payload", payload: undefined },
        { ...good, id: "list-payload", payload: [1] },
        { ...good, id: "account", context: "account", type: "account_signed_in" },
      ],
      questions: [],
      files: [],
    });
    const target = createTestMachine();
    const { backup, plan } = await prepareRestore(backupText, target.machine);
    expect(plan.events.map((e) => e.id)).toEqual(["ok"]);
    expect(plan.skippedEvents).toBe(4);
    await applyRestore(backup, target.machine);
    expect(
      recordOf(target.files)
        .map((record) => record.id)
        .slice(0, -1),
    ).toEqual(["ok"]);
  });

  it("records U+0000 and unpaired surrogates of a backup's events replaced, and the same event only once", async () => {
    const nul = event("nul\u0000", "study", "study_test_graded", { note: "a\u0000b", ["k\uD800"]: "\uDC00" });
    const backupText = JSON.stringify({
      format: "quillmere-vale-backup",
      version: 1,
      createdAt: "2025-03-04T05:06:07.890Z",
      events: [nul],
      questions: [],
      files: [],
    });
    const target = createTestMachine();
    const { backup } = await prepareRestore(backupText, target.machine);
    await applyRestore(backup, target.machine);
    const [restored] = recordOf(target.files);
    expect(restored).toMatchObject({ id: "nul\uFFFD", payload: { note: "a\uFFFDb", ["k\uFFFD"]: "\uFFFD" } });

    expect(await applyRestore(backup, target.machine)).toMatchObject({ events: 0 });
  });

  it("applies the effort only when the backup names one, null included", async () => {
    const base = { format: "quillmere-vale-backup", version: 1, createdAt: "c", events: [], questions: [], files: [] };
    for (const [preferences, applied] of [
      [{ model: "opus", persona: "clio" }, ["model:opus", "persona:clio"]],
      [{ effort: null }, ["effort:null"]],
      [undefined, []],
    ] as const) {
      const target = createTestMachine();
      const { backup } = await prepareRestore(JSON.stringify({ ...base, preferences }), target.machine);
      await applyRestore(backup, target.machine);
      expect(target.applied).toEqual(applied);
    }
  });
});

describe("backup file", () => {
  const valid = {
    format: "quillmere-vale-backup",
    version: 1,
    createdAt: "2025-03-04T05:06:07.890Z",
    preferences: {},
    events: [],
    questions: [{ examId: "toeic-lr", part: 5, items: [question("q")] }],
    files: [],
  };
  const withItem = (item: object) =>
    JSON.stringify({ ...valid, questions: [{ examId: "toeic-lr", part: 5, items: [item] }] });

  it.each([
    ["text that is not JSON", "{ not json", notJsonText],
    ["a JSON array", "[]", foreignText],
    ["another application's file", JSON.stringify({ ...valid, format: "other-backup" }), foreignText],
    ["a newer version", JSON.stringify({ ...valid, version: 2 }), damagedText],
    ["an item with one choice", withItem({ ...question("q"), choices: [{ key: "B", text: "shipped" }] }), damagedText],
    ["an answer that is no key", withItem({ ...question("q"), answer: "D" }), damagedText],
    [
      "an event without a type",
      JSON.stringify({ ...valid, events: [{ id: "a", ts: "t", context: "c" }] }),
      damagedText,
    ],
  ])("refuses %s with the matching message", (_, text, message) => {
    expect(() => parseBackup(text)).toThrow(message);
  });

  it("drops members it does not name, except in events", () => {
    const parsed = parseBackup(
      JSON.stringify({
        ...valid,
        extra: 1,
        preferences: { model: "m", theme: "dark" },
        events: [{ id: "a", ts: "t", context: "c", type: "x", custom: { kept: true } }],
        questions: [
          {
            examId: "toeic-lr",
            part: 3,
            note: "n",
            items: [
              {
                ...question("q", 3),
                script: "M: Hello.",
                i18n: { ko: {} },
                choices: [
                  { key: "A", text: "a", x: 1 },
                  { key: "B", text: "b" },
                ],
              },
            ],
          },
        ],
      }),
    );
    expect(parsed).not.toHaveProperty("extra");
    expect(parsed.preferences).toEqual({ model: "m" });
    expect(parsed.events[0]).toHaveProperty("custom", { kept: true });
    expect(parsed.questions[0]).not.toHaveProperty("note");
    expect(parsed.questions[0].items[0]).not.toHaveProperty("script");
    expect(parsed.questions[0].items[0]).not.toHaveProperty("i18n");
    expect(parsed.questions[0].items[0].choices[0]).toEqual({ key: "A", text: "a" });
  });

  it("names the file by the UTC minute of its creation", () => {
    expect(backupFileName("2025-03-04T05:06:07.890Z")).toBe("quillmere-vale-backup-20250304-0506.json");
  });

  it.each([
    [".quill/learner/profile.json", true],
    [".quill/diagnostics/d.json", true],
    [".quill/sprints/s.json", true],
    [".quill/learner/../x", false],
    [".quill/learner\\x", false],
    [".quill/notes/x.json", false],
    [`.quill/learner/${"a".repeat(290)}`, false],
  ])("learner file path %s: %s", (path, qualifies) => {
    expect(isLearnerFilePath(path)).toBe(qualifies);
  });
});

describe("sync filter", () => {
  it("keeps account, session and telemetry contexts and the excluded types off the cloud", () => {
    expect(
      [
        event("a", "account", "sync_consent_granted"),
        event("b", "codex-session", "x"),
        event("c", "telemetry", "telemetry_consent_changed"),
        event("d", "study", "study_orb_content_synced"),
        event("e", "goal", "goal_set"),
      ]
        .filter(isSyncedEvent)
        .map((e) => e.id),
    ).toEqual(["e"]);
  });

  it("sends a bank question's review record as a reference", () => {
    const bank = event("r", "review", "review_item_recorded", { question: question("bank-1"), source: "study" });
    const own = event("o", "review", "review_item_recorded", { question: question("own-1"), source: "study" });
    const ids = new Set(["bank-1"]);
    expect(toSyncedEvent(bank, ids).payload).toEqual({
      question: { id: "bank-1", part: 5, ref: "bank" },
      source: "study",
    });
    expect(toSyncedEvent(own, ids)).toBe(own);
  });
});
