import { expect, test } from "vitest";
import {
  ConversationMessage,
  ConversationStarted,
  DiagnosticResultRecorded,
  ExamResultReported,
  GoalSet,
  PersonaSelected,
  QuestionProblemReported,
  ReviewItemGraded,
  StudyTestGraded,
} from "@/record/catalogue";
import type { EventRecord } from "@/record/eventRecord";
import { fingerprint, scrub } from "./scrub";
import {
  aiCallSignal,
  crashPath,
  errorReport,
  imageCallSignal,
  ingestCrashes,
  signalFromAppend,
  signalFromEvent,
} from "./sources";
import { checkSignal, type SignalName } from "./signals";

test.each([
  ["e-mail address", "mail taro.yamada+toeic@example.co.jp failed", "mail [email] failed"],
  ["mac home folder", "open /Users/taro/Library/notes.txt", "open ~/Library/notes.txt"],
  ["linux home folder", "ENOENT '/home/hanako/.quill/x.json'", "ENOENT '~/.quill/x.json'"],
  ["windows home folder", "at C:\\Users\\Taro\\app.js:3", "at ~\\app.js:3"],
  [
    "query and fragment",
    "GET https://api.example.com/v1/items?token=abc&x=1#top) done",
    "GET https://api.example.com/v1/items) done",
  ],
  [
    "own origins",
    "at vale://localhost/assets/index.js and http://localhost:5173/src/a.ts",
    "at /assets/index.js and /src/a.ts",
  ],
  ["api key", "key sk-abcdEFGH1234 refused", "key [token] refused"],
  ["long token", `bearer ${"a1B2".repeat(8)}`, "bearer [token]"],
  ["31 characters are not a token", "a".repeat(31), "a".repeat(31)],
  ["phone number", "call 090-1234-5678 now", "call [num] now"],
  ["long quote", 'parse "The quarterly report is due on Friday"', 'parse "[text]"'],
  ["japanese quote", "「会議は金曜日の午後三時から第二会議室で行われます」が不正", "「[text]」が不正"],
  ["short quote kept", 'missing "answer"', 'missing "answer"'],
  ["blank runs ending in a line feed", "first  \n\n  second\n", "first\n  second"],
])("scrub: %s", (_case, text, scrubbed) => {
  expect(scrub(text, 300)).toBe(scrubbed);
});

test("scrub cuts a long result with an ellipsis inside the limit", () => {
  expect(scrub("x".repeat(20), 10)).toBe(`${"x".repeat(9)}…`);
  expect(scrub("x".repeat(10), 10)).toBe("x".repeat(10));
});

test("the fingerprint ignores digits in the message and line positions in the stack", () => {
  const stack = (line: number) => `Error: boom\n    at render (vale://localhost/assets/index.js:${line}:17)`;
  const first = fingerprint("js", "row 12 missing", stack(40));
  expect(first).toMatch(/^[0-9a-z]{1,7}$/);
  expect(fingerprint("js", "row 345 missing", stack(41))).toBe(first);
  expect(fingerprint("promise", "row 12 missing", stack(40))).not.toBe(first);
  expect(fingerprint("js", "column missing", stack(40))).not.toBe(first);
  // djb2 over "js||": h = 5381, then ×33 + code for each unit, kept to 32 bits.
  let hash = 5381;
  for (const char of "js||") hash = (Math.imul(hash, 33) + char.charCodeAt(0)) | 0;
  expect(fingerprint("js", "", null)).toBe((hash >>> 0).toString(36));
});

const now = Date.parse("2026-03-10T09:00:00Z");

/** A record as its catalogue type builds it, stamped with a time of the test's choosing. */
function at(record: EventRecord, ts = "2026-03-10T09:00:00Z"): EventRecord {
  return { ...record, ts };
}

/** A record whose stored payload was changed after it was built, as an old or damaged file holds it. */
function damaged(record: EventRecord, payload: Record<string, unknown>): EventRecord {
  return at({ ...record, payload: { ...(record.payload as Record<string, unknown>), ...payload } });
}

const problem = QuestionProblemReported.create({
  questionId: "q1",
  surface: "review",
  part: 5,
  reason: "typo",
  note: "  ",
});

test.each<[string, EventRecord, [SignalName, Record<string, unknown>] | null]>([
  [
    "review grading",
    at(ReviewItemGraded.create({ questionId: "q1", correct: true })),
    ["feature_used", { feature: "review", action: "step", band: null, value: null }],
  ],
  [
    "daily test",
    at(StudyTestGraded.create({ testId: "daily-2026-03-10", questionCount: 10, correctCount: 7 })),
    ["daily_completed", { answered: 10, correct: 7 }],
  ],
  [
    "drill test",
    at(StudyTestGraded.create({ testId: "drill-1", questionCount: 5, correctCount: 3 })),
    ["feature_used", { feature: "drill", action: "complete", band: null, value: 5 }],
  ],
  [
    "problem report with a blank note",
    at(problem),
    ["question_reported", { questionId: "q1", surface: "review", part: 5, reason: "typo", note: null }],
  ],
  [
    "problem report with an unknown reason and a private note",
    at(
      QuestionProblemReported.create({
        questionId: "q1",
        surface: "daily",
        part: 7,
        reason: "??",
        note: "me@example.com",
      }),
    ),
    ["question_reported", { questionId: "q1", surface: "daily", part: 7, reason: "other", note: "[email]" }],
  ],
  ["problem report without a surface", damaged(problem, { surface: undefined }), null],
  [
    "goal 30 days ahead",
    at(GoalSet.create({ targetScore: 800.4, deadline: "2026-04-09" })),
    ["goal_set", { targetScore: 800, weeks: 4 }],
  ],
  [
    "goal without a score",
    damaged(GoalSet.create({ targetScore: 800, deadline: "2026-04-09" }), { targetScore: null }),
    null,
  ],
  [
    "placement result",
    damaged(
      DiagnosticResultRecorded.create({
        diagnosticId: "d1",
        examId: "toeic-lr",
        answeredCount: 20,
        correctCount: 12,
        band: { low: 500, high: 600, mid: 550 },
        partAccuracy: { "1": 0.5, "5": 1.4, "8": 0.2, x: 1 },
        questions: [],
      }),
      { band: { low: 500, high: 600 }, partAccuracy: { "1": 0.5, "5": 1.4, "8": 0.2, x: 1, "2": "high" } },
    ),
    [
      "diagnostic_completed",
      { answered: 20, correct: 12, bandLow: 500, bandHigh: 600, bandMid: 0, partAccuracy: { "1": 0.5, "5": 1 } },
    ],
  ],
  [
    "tutor chat start has no band",
    at(ConversationStarted.create({ scenarioId: "teacher-chat", band: 4 })),
    ["feature_used", { feature: "teacher-chat", action: "start", band: null, value: null }],
  ],
  [
    "learner's message in the tutor chat",
    at(ConversationMessage.create({ scenarioId: "teacher-chat", role: "user", text: "hi" })),
    ["feature_used", { feature: "teacher-chat", action: "step", band: null, value: null }],
  ],
  [
    "role play start keeps its band",
    at(ConversationStarted.create({ scenarioId: "hotel", band: 12 })),
    ["feature_used", { feature: "conversation", action: "start", band: 9, value: null }],
  ],
  [
    "learner's message in a role play",
    at(ConversationMessage.create({ scenarioId: "hotel", role: "user", text: "hi" })),
    ["feature_used", { feature: "conversation", action: "step", band: null, value: null }],
  ],
  [
    "tutor's message",
    at(ConversationMessage.create({ scenarioId: "teacher-chat", role: "assistant", text: "hello" })),
    null,
  ],
  [
    "persona without a previous one",
    at(PersonaSelected.create({ personaId: "thalia", previousId: null })),
    ["persona_selected", { persona: "thalia", previous: "none" }],
  ],
  [
    "mock exam",
    at(ExamResultReported.create({ taken: true, kind: "mock", score: 1200 })),
    ["exam_result_reported", { taken: true, kind: "mock", score: 990 }],
  ],
  [
    "unknown event",
    at({ ...ReviewItemGraded.create({ questionId: "q1", correct: true }), type: "something_else" }),
    null,
  ],
])("study record: %s", (_case, record, expected) => {
  const derived = signalFromEvent(record);
  expect(derived).toEqual(expected);
  if (derived) expect(checkSignal({ id: "x", ts: record.ts, name: derived[0], props: derived[1] })).not.toBeNull();
});

test("only events appended within ten minutes of now give signals", () => {
  const graded = (ts: string) => at(ReviewItemGraded.create({ questionId: "q1", correct: false }), ts);
  expect(signalFromAppend(graded("2026-03-10T08:51:00Z"), now)).not.toBeNull();
  expect(signalFromAppend(graded("2026-03-03T09:00:00Z"), now)).toBeNull();
  expect(signalFromAppend(graded("not a time"), now)).toBeNull();
});

test("AI calls and pictures become ai_call signals with a short error reason", () => {
  expect(
    aiCallSignal({ model: "m".repeat(70), purpose: "coach", ms: 4_000_000.4, error: "HTTP 429 from upstream" }),
  ).toEqual(["ai_call", { kind: "coach", ok: false, ms: 3_600_000, error: "rate_limit", model: "m".repeat(60) }]);
  expect(aiCallSignal({ model: "sonnet", purpose: "generate", ms: 812.6, error: null })?.[1]).toMatchObject({
    ok: true,
    ms: 813,
    error: null,
  });
  expect(
    ["safety", "no_image", "disk_full", null].map((failure) => imageCallSignal({ ms: 10, failure })?.[1].error),
  ).toEqual(["safety", "setup", "other", null]);
});

test("error reports: noise is ignored, text is named and scrubbed, a plain object falls back", () => {
  expect(errorReport("js", new Error("ResizeObserver loop limit exceeded"), "error")).toBeNull();
  expect(errorReport("js", "Script error.", "error")).toBeNull();
  expect(errorReport("promise", "Cancelled", "unhandled rejection")).toBeNull();
  const failure = new TypeError("cannot read /Users/taro/notes.txt");
  expect(errorReport("js", failure, "error")).toMatchObject({
    kind: "js",
    message: "TypeError: cannot read ~/notes.txt",
  });
  expect(errorReport("js", {}, "render error")).toMatchObject({ message: "render error", stack: null });
  expect(errorReport("promise", 42, "unhandled rejection")).toMatchObject({
    kind: "promise",
    message: "unhandled rejection",
  });
});

function crashFiles(initial: string | null, failWrites: Set<string> = new Set()) {
  const files = new Map<string, string>(initial === null ? [] : [[crashPath, initial]]);
  const order: string[] = [];
  return {
    files,
    order,
    readText: async (path: string) => {
      const text = files.get(path);
      if (text === undefined) throw new Error("missing");
      return text;
    },
    writeText: async (path: string, content: string) => {
      if (failWrites.has(path)) throw new Error("read-only");
      order.push(`write ${path}`);
      files.set(path, content);
    },
  };
}

const crashLines = [
  JSON.stringify({
    location: "src/app/main.cpp:42",
    message: "index out of range at /home/taro/x",
    ts: "2026-03-10T08:00:00Z",
  }),
  "{broken",
  "",
  JSON.stringify({ location: null, message: "panic", ts: null }),
  JSON.stringify({ location: "a.cpp:1", message: 7 }),
].join("\n");

test("crash lines become panic signals and leave the file only after the outbox holding them is saved", async () => {
  const store = crashFiles(crashLines);
  const emitted: Array<[string, Record<string, unknown>]> = [];
  await ingestCrashes(
    store,
    (name, props) => void emitted.push([name, props]),
    async () => {
      store.order.push("save outbox");
      return true;
    },
  );
  expect(emitted.map(([, props]) => [props.kind, props.message, props.stack])).toEqual([
    ["panic", "index out of range at ~/x", "src/app/main.cpp:42"],
    ["panic", "panic", null],
  ]);
  expect(store.order).toEqual(["save outbox", `write ${crashPath}`]);
  expect(store.files.get(crashPath)).toBe("");
});

test("when the outbox cannot be saved the crash lines stay for the next start", async () => {
  const store = crashFiles(crashLines);
  let emitted = 0;
  await ingestCrashes(
    store,
    () => void (emitted += 1),
    async () => false,
  );
  expect(emitted).toBe(2);
  expect(store.files.get(crashPath)).toBe(crashLines);

  const missing = crashFiles(null);
  await expect(
    ingestCrashes(
      missing,
      () => {},
      async () => true,
    ),
  ).resolves.toBeUndefined();
  expect(missing.order).toEqual([]);
});
