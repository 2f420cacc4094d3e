import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { clock } from "@/shell/clock/clock";
import { createHttpSender } from "./httpSender";
import {
  createTelemetryClient,
  installPath,
  outboxPath,
  takeBatch,
  type SendResult,
  type TelemetryEnvelope,
} from "./telemetryClient";
import type { TelemetrySignal } from "./signals";

const start = new Date(2026, 2, 10, 9, 0, 0).getTime();

beforeEach(() => vi.useFakeTimers({ now: start }));
afterEach(() => vi.useRealTimers());

let ids = 0;

function setup(options: { files?: Record<string, string>; answers?: SendResult[]; enabled?: boolean } = {}) {
  const files = new Map(Object.entries(options.files ?? {}));
  const sent: TelemetryEnvelope[] = [];
  const answers = [...(options.answers ?? [])];
  const warnings: string[] = [];
  const client = createTelemetryClient({
    files: {
      readText: async (path) => {
        const text = files.get(path);
        if (text === undefined) throw new Error(`read failed for ${path}`);
        return text;
      },
      writeText: async (path, content) => void files.set(path, content),
    },
    clock,
    newId: () => `id${String(++ids).padStart(8, "0")}`,
    httpSender: async (envelope) => {
      sent.push(envelope);
      return answers.shift() ?? "ok";
    },
    readStreak: async () => 4,
    onPageHidden: () => {},
    warn: (message) => void warnings.push(message),
  });
  const begin = () =>
    client.start({
      enabled: options.enabled ?? true,
      canSend: true,
      persona: () => "clio",
      meta: () => ({ version: "1.2.0", os: "linux", locale: "ja" }),
    });
  const saved = () => JSON.parse(files.get(outboxPath) ?? "{}") as { signals?: TelemetrySignal[] };
  return { client, files, sent, warnings, begin, saved };
}

const report = { questionId: "q-1", surface: "review", part: 5, reason: "typo", note: null };
const names = (signals: readonly TelemetrySignal[]) => signals.map((signal) => signal.name);

test("a flush sends batches of 100 until the service asks to try again, keeping what it did not take", async () => {
  const { client, sent, begin } = setup({ answers: ["ok", "ok", "retry"] });
  await begin();
  // app_opened plus 249 screens: 250 in all.
  for (let index = 0; index < 249; index += 1) client.emitSignal("screen_viewed", { screen: `s${index}` });
  await client.flush();
  expect(sent.map((envelope) => envelope.signals.length)).toEqual([100, 100, 50]);
  expect(sent[0]).toMatchObject({ v: 1, app: { version: "1.2.0", os: "linux", locale: "ja" } });
  expect(client.pending()).toHaveLength(50);

  const second = setup({ answers: ["ok", "retry"] });
  await second.begin();
  for (let index = 0; index < 249; index += 1) second.client.emitSignal("screen_viewed", { screen: `s${index}` });
  await second.client.flush();
  expect(second.client.pending()).toHaveLength(150);
  expect(second.client.pending()[0].props).toEqual({ screen: "s99" });
  expect(second.saved().signals).toHaveLength(150);
});

test("a batch stops before the signal that would pass 130,048 bytes, but one oversized signal still goes alone", () => {
  const signal = (id: string, size: number): TelemetrySignal => ({
    id,
    ts: "2026-03-10T00:00:00.000Z",
    name: "screen_viewed",
    props: { screen: "x".repeat(size) },
  });
  expect(takeBatch([signal("a", 140_000), signal("b", 10)]).map((s) => s.id)).toEqual(["a"]);
  expect(takeBatch([signal("a", 70_000), signal("b", 70_000)]).map((s) => s.id)).toEqual(["a"]);
  expect(takeBatch([])).toEqual([]);
});

test.each([
  [200, "ok"],
  [204, "ok"],
  [400, "drop"],
  [413, "drop"],
  [422, "drop"],
  [500, "retry"],
  [503, "retry"],
  [401, "retry"],
  ["network", "retry"],
] as const)("the service answering %s means %s", async (status, result) => {
  const calls: Array<[string, RequestInit | undefined]> = [];
  const sender = createHttpSender("http://127.0.0.1:9", async (input, init) => {
    calls.push([String(input), init]);
    if (status === "network") throw new TypeError("fetch failed");
    return new Response(null, { status });
  });
  const envelope: TelemetryEnvelope = {
    v: 1,
    installId: "x".repeat(20),
    app: { version: "1", os: "linux", locale: "ja" },
    signals: [],
  };
  await expect(sender(envelope)).resolves.toBe(result);
  expect(calls[0][0]).toBe("http://127.0.0.1:9/api/telemetry");
  expect(calls[0][1]).toMatchObject({ method: "POST", headers: { "content-type": "application/json" } });
  expect(JSON.parse(String(calls[0][1]?.body))).toEqual(envelope);
});

test("a dropped batch is gone, a kept one stays for the next flush", async () => {
  const { client, begin } = setup({ answers: ["drop"] });
  await begin();
  await client.flush();
  expect(client.pending()).toEqual([]);
  const kept = setup({ answers: ["retry"] });
  await kept.begin();
  await kept.client.flush();
  expect(names(kept.client.pending())).toEqual(["app_opened"]);
});

test("with consent off only problem reports are kept, and a report leaves about a second later", async () => {
  const { client, sent, begin } = setup({ enabled: false });
  await begin();
  client.emitSignal("screen_viewed", { screen: "home" });
  expect(client.pending()).toEqual([]);
  client.emitSignal("question_reported", report);
  await vi.advanceTimersByTimeAsync(999);
  expect(sent).toEqual([]);
  await vi.advanceTimersByTimeAsync(1);
  expect(sent.flatMap((envelope) => names(envelope.signals))).toEqual(["question_reported"]);
});

test("turning consent off keeps only the queued problem reports, in the saved outbox too", async () => {
  const { client, begin, saved } = setup({ answers: Array<SendResult>(8).fill("retry") });
  await begin();
  for (let index = 0; index < 49; index += 1) {
    if (index % 16 === 0) client.emitSignal("question_reported", { ...report, questionId: `q-${index}` });
    else client.emitSignal("screen_viewed", { screen: "home" });
  }
  expect(client.pending()).toHaveLength(50);
  client.setConsent(false);
  expect(client.pending().map((signal) => signal.props.questionId)).toEqual(["q-0", "q-16", "q-32", "q-48"]);
  await vi.advanceTimersByTimeAsync(2000);
  expect(saved().signals).toHaveLength(4);
});

test("a signal that breaks its rules is dropped alone with a log line; the outbox file loses only its bad entry", async () => {
  const good = { id: "aaaaaaaaaa", ts: "2026-03-09T08:00:00+09:00", name: "screen_viewed", props: { screen: "home" } };
  const { client, warnings, begin } = setup({
    files: {
      [outboxPath]: JSON.stringify({
        signals: [good, { ...good, id: "bbbbbbbbbb", props: { screen: "home", extra: 1 } }, { ...good, id: "" }],
      }),
    },
  });
  client.emitSignal("screen_viewed", { screen: "" });
  client.emitSignal("question_answered", { questionId: "q" });
  client.emitSignal("claude_ready", { signedIn: true });
  expect(warnings).toHaveLength(2);
  await begin();
  expect(client.pending()[0].id).toBe("aaaaaaaaaa");
  expect(names(client.pending())).toEqual(["screen_viewed", "claude_ready", "app_opened"]);
});

test("app_opened is sent on the first start of each local day, counting the days since install", async () => {
  const first = setup();
  await first.begin();
  expect(first.client.pending().map((signal) => signal.props)).toEqual([
    { firstLaunch: true, daysSinceInstall: 0, streak: 4, persona: "clio" },
  ]);
  await vi.advanceTimersByTimeAsync(2000);
  const files = Object.fromEntries(first.files);

  const sameDay = setup({ files });
  await sameDay.begin();
  expect(sameDay.client.pending().filter((signal) => signal.name === "app_opened")).toHaveLength(1);
  expect(sameDay.client.installId()).toBe(first.client.installId());

  vi.setSystemTime(start + 3 * 86_400_000);
  const later = setup({ files });
  await later.begin();
  expect(later.client.pending().at(-1)?.props).toMatchObject({ firstLaunch: false, daysSinceInstall: 3 });

  const broken = setup({ files: { ...files, [installPath]: JSON.stringify({ installId: "SHORT" }) } });
  await broken.begin();
  expect(broken.client.installId()).toMatch(/^[a-z0-9]{20}$/);
  expect(broken.client.installId()).not.toBe(first.client.installId());
  expect(broken.client.pending().at(-1)?.props).toMatchObject({ firstLaunch: true });
});

test("emitSignalOnce emits a key's signal once per page", () => {
  const { client } = setup();
  client.emitSignalOnce("claude-ready:true", "claude_ready", { signedIn: true });
  client.emitSignalOnce("claude-ready:true", "claude_ready", { signedIn: true });
  client.emitSignalOnce("claude-ready:false", "claude_ready", { signedIn: false });
  expect(client.pending().map((signal) => signal.props)).toEqual([{ signedIn: true }, { signedIn: false }]);
});

test("answer timings measure from showing to the last choice, count plays and forget graded questions", () => {
  const { client } = setup();
  const timing = client.answerTiming;
  const questions = [
    { id: "fast", answer: "A", part: 5, explanation: "Because." },
    { id: "slow", answer: "B", part: 3, explanation: " " },
    { id: "reshown", answer: "C", part: 6 },
    { id: "unanswered", answer: "D", part: 5 },
    { id: "no-part", answer: "A" },
  ];
  for (const question of questions) timing.markShown(question.id);
  timing.markChosen("fast");
  vi.advanceTimersByTime(4000);
  timing.markChosen("fast");
  timing.markPlayed("slow");
  timing.markPlayed("slow");
  vi.advanceTimersByTime(61 * 60_000 - 4000);
  timing.markShown("reshown");
  vi.advanceTimersByTime(20_000);
  timing.markChosen("reshown");
  vi.advanceTimersByTime(3_700_000 - 61 * 60_000 - 20_000);
  timing.markChosen("slow");
  timing.reportGraded("review", questions, { fast: "A", slow: "ABC", reshown: "A", "no-part": "A" });
  expect(client.pending().map((signal) => signal.props)).toEqual([
    {
      questionId: "fast",
      surface: "review",
      part: 5,
      choice: "A",
      correct: true,
      ms: 4000,
      plays: 0,
      explanation: true,
    },
    {
      questionId: "slow",
      surface: "review",
      part: 3,
      choice: "AB",
      correct: false,
      ms: null,
      plays: 2,
      explanation: false,
    },
    {
      questionId: "reshown",
      surface: "review",
      part: 6,
      choice: "A",
      correct: false,
      ms: 20_000,
      plays: 0,
      explanation: false,
    },
  ]);
  timing.reportGraded("review", [questions[0]], { fast: "A" });
  expect(client.pending().at(-1)?.props).toMatchObject({ ms: null, plays: 0 });
});
