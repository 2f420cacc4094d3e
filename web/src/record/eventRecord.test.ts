import { createEventRecord } from "./eventRecord";
import { createDataFiles } from "@/shell/files/dataFiles";

const fields = { context: "study", type: "study_test_graded", taskId: null, sessionId: null, payload: {} };

describe("event records", () => {
  afterEach(() => vi.useRealTimers());

  it("fills in a random id and the time text of now, after the caller's fields", () => {
    vi.useFakeTimers({ now: new Date("2026-03-31T10:20:30.456Z") });
    const record = createEventRecord(fields);
    expect(record.id).toMatch(/^[0-9a-z]{10}$/);
    expect(record.ts).toBe("2026-03-31T10:20:30Z");
    expect(Object.keys(record)).toEqual(["context", "type", "taskId", "sessionId", "payload", "id", "ts"]);
  });

  it("keeps given values, even empty texts", () => {
    expect(createEventRecord({ ...fields, id: "", ts: "" })).toMatchObject({ id: "", ts: "" });
  });

  it("replaces U+0000 and unpaired surrogates in every text and key, and keeps paired ones", () => {
    const record = createEventRecord({
      ...fields,
      sessionId: "s\u0000",
      payload: {
        text: "a\u0000b",
        nested: [{ high: "x\uD83D", low: "\uDE00y", reversed: "\uDE00\uD83D", pair: "\uD83D\uDE00" }],
        ["k\u0000"]: 1,
        kept: null,
      },
    });
    expect(record.sessionId).toBe("s\uFFFD");
    expect(record.payload).toEqual({
      text: "a\uFFFDb",
      nested: [{ high: "x\uFFFD", low: "\uFFFDy", reversed: "\uFFFD\uFFFD", pair: "\uD83D\uDE00" }],
      ["k\uFFFD"]: 1,
      kept: null,
    });
  });
});

describe("data-file client", () => {
  it("sends executable false without options and rejects with the bare command error", async () => {
    const invoke = vi.fn().mockResolvedValueOnce(null).mockRejectedValueOnce("read failed for x: boom");
    const files = createDataFiles(invoke);
    await files.writeText("a.json", "{}");
    expect(invoke).toHaveBeenCalledWith("quill_fs_write_text", { path: "a.json", content: "{}", executable: false });
    await expect(files.readText("x")).rejects.toBe("read failed for x: boom");
  });
});
