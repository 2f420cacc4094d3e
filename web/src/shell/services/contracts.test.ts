import { pullQuery, RemotePage } from "./cloudBackend";
import { BankPageAnswer, bankPageQuery, dailyQuery, DailyAnswer, telemetryOutcome } from "./webService";

test.each([
  [
    { items: [{ id: "q" }], next: "20", cursor: "20" },
    { items: [{ id: "q" }], next: "20", cursor: "20" },
  ],
  [
    { items: "no", next: 5 },
    { items: [], next: null, cursor: null },
  ],
  ["not an object", { items: [], next: null, cursor: null }],
])("a bank page %j reads as %j", (answer, page) => {
  expect(BankPageAnswer.parse(answer)).toEqual(page);
});

test("a daily set keeps a text date only", () => {
  expect(DailyAnswer.parse({ date: "2026-05-02", items: [1] })).toEqual({ date: "2026-05-02", items: [1] });
  expect(DailyAnswer.parse({ date: 20260502 })).toEqual({ items: [] });
});

test.each([
  ["ja", null, 5, "part=5&since="],
  ["zh-TW", "40", 7, "part=7&since=40&lang=zh-TW"],
])("bank query in %s after %s", (locale, cursor, part, query) => {
  expect(bankPageQuery(part, cursor, locale).toString()).toBe(query);
});

test.each([
  ["ja", null, ""],
  ["ko", 3, "lang=ko&band=3"],
])("daily query in %s with band %s", (locale, band, query) => {
  expect(dailyQuery(locale, band).toString()).toBe(query);
});

test.each([
  [202, "delivered"],
  [400, "discarded"],
  [413, "discarded"],
  [422, "discarded"],
  [401, "kept"],
  [503, "kept"],
])("telemetry answer %i: %s", (status, outcome) => {
  expect(telemetryOutcome(status)).toBe(outcome);
});

test("a pulled page is the user's rows after the cursor, at most 500, and rows must carry their number", () => {
  expect(Object.fromEntries(pullQuery("u1", 1000))).toEqual({
    select: "id,ts,context,type,task_id,session_id,payload,server_seq",
    user_id: "eq.u1",
    server_seq: "gt.1000",
    order: "server_seq.asc",
    limit: "500",
  });
  const row = { id: "a", ts: "t", context: "c", type: "x", task_id: null, session_id: null, payload: null };
  expect(RemotePage.safeParse([{ ...row, server_seq: 3 }]).success).toBe(true);
  expect(RemotePage.safeParse([row]).success).toBe(false);
});
