import { createAuditLog } from "./auditLog";
import { createDataFiles } from "@/shell/files/dataFiles";
import { createEventRecord, type EventRecord } from "./eventRecord";
import { createMemoryBridge } from "@/shell/files/testing/memoryBridge";

const line = (record: object) => `${JSON.stringify(record)}\n`;
const rec = (id: string, ts: string, extra: object = {}) => ({
  id,
  ts,
  context: "study",
  type: "study_test_graded",
  taskId: null,
  sessionId: null,
  payload: {},
  ...extra,
});

function logOver(initial: Record<string, string>) {
  const bridge = createMemoryBridge(initial);
  return { bridge, log: createAuditLog(createDataFiles(bridge.invoke)) };
}

describe("study record files", () => {
  beforeEach(() => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
  });

  it("appends each record to the file of its own UTC date", async () => {
    const { bridge, log } = logOver({});
    await log.append(createEventRecord(rec("a", "2026-03-31T23:59:59Z")));
    await log.append(createEventRecord(rec("b", "2026-04-01T00:00:00Z")));
    expect([...bridge.files.keys()]).toEqual([".quill/audit/2026-03-31.jsonl", ".quill/audit/2026-04-01.jsonl"]);
    const stored = bridge.files.get(".quill/audit/2026-03-31.jsonl")!;
    expect(stored.endsWith("}\n")).toBe(true);
    expect(stored).not.toContain(" ");
  });

  it.each([["2026-13-01T00:00:00Z"], ["2026-02-30T10:00:00Z"], ["../x"], [""], ["2026-03-31 10:00:00"], [undefined]])(
    "refuses to append a record whose ts is %j, creating no file",
    async (ts) => {
      const { bridge, log } = logOver({});
      await expect(log.append({ ...rec("a", "x"), ts } as EventRecord)).rejects.toMatch(/not a time text/);
      expect(bridge.files.size).toBe(0);
    },
  );

  it("reads every day file in date order, sorted by ts across files (a fraction before its whole second), equal ts in file order", async () => {
    const { bridge, log } = logOver({
      ".quill/audit/2026-04-01.jsonl": line(rec("d", "2026-04-01T08:00:00Z")),
      ".quill/audit/2026-03-31.jsonl":
        line(rec("c", "2026-04-01T07:00:00Z")) +
        line(rec("a", "2026-03-31T10:00:00Z")) +
        line(rec("b", "2026-03-31T10:00:00Z")),
      ".quill/audit/notes.txt": line(rec("x", "2000-01-01T00:00:00Z")),
      ".quill/audit/2026-03-30.jsonl":
        line(rec("f", "2026-03-30T10:00:00Z")) + line(rec("e", "2026-03-30T10:00:00.500Z")),
    });
    const ids = (await log.readAll()).map((record) => record.id);
    expect(ids).toEqual(["e", "f", "a", "b", "c", "d"]);
    // All in one round trip to the shell, not one per day file.
    const reads = bridge.calls.filter((call) => call.command.startsWith("quill_fs_read"));
    expect(reads.map((call) => call.command)).toEqual(["quill_fs_read_texts"]);
  });

  it("skips damaged lines with a warning and keeps the rest of the file and the other files", async () => {
    const { log } = logOver({
      ".quill/audit/2026-03-31.jsonl": [
        JSON.stringify(rec("a", "2026-03-31T01:00:00Z")),
        '{"id":"cut',
        "[1,2]",
        "42",
        "   ",
        `${JSON.stringify(rec("b", "2026-03-31T02:00:00Z"))}\r`,
      ].join("\n"),
      ".quill/audit/2026-04-01.jsonl": line(rec("c", "2026-04-01T00:00:00Z")),
    });
    expect((await log.readAll()).map((record) => record.id)).toEqual(["a", "b", "c"]);
    expect(console.warn).toHaveBeenCalledTimes(3);
    expect(console.warn).toHaveBeenCalledWith("読めない記録の行を飛ばしました: 2026-03-31.jsonl");
  });

  it("reads a day file holding the character between files on its own, that line skipped and every other line kept", async () => {
    const { log } = logOver({
      ".quill/audit/2026-03-30.jsonl": line(rec("a", "2026-03-30T10:00:00Z")),
      ".quill/audit/2026-03-31.jsonl": `${line(rec("b", "2026-03-31T10:00:00Z"))}{"id":"\u001e"}\n${line(rec("c", "2026-03-31T11:00:00Z"))}`,
    });
    expect((await log.readAll()).map((record) => record.id)).toEqual(["a", "b", "c"]);
  });

  it("gives records without an id a stable legacy id", async () => {
    const legacy = {
      ts: "2026-03-31T01:00:00Z",
      context: "review",
      type: "review_item_graded",
      payload: { questionId: "q1", correct: true },
    };
    const files = {
      ".quill/audit/2026-03-31.jsonl":
        line(legacy) + line({ ...legacy, id: "" }) + line({ ...legacy, payload: { correct: true, questionId: "q1" } }),
    };
    const first = await logOver(files).log.readAll();
    const second = await logOver(files).log.readAll();
    expect(first[0].id).toMatch(/^legacy_[0-9a-z]+$/);
    expect(first.map((r) => r.id)).toEqual(second.map((r) => r.id));
    expect(first[1].id).toBe(first[0].id);
    expect(first[2].id).not.toBe(first[0].id);
  });

  it("lists a missing folder as an empty record", async () => {
    expect(await logOver({}).log.readAll()).toEqual([]);
  });

  it("fails as a whole when a day file cannot be opened, rather than returning a partial or empty record", async () => {
    const { bridge, log } = logOver({
      ".quill/audit/2026-03-30.jsonl": line(rec("a", "2026-03-30T10:00:00Z")),
      ".quill/audit/2026-03-31.jsonl": line(rec("b", "2026-03-31T10:00:00Z")),
    });
    bridge.denied.add(".quill/audit/2026-03-31.jsonl");
    await expect(log.readAll()).rejects.toBe(
      "read failed for .quill/audit/2026-03-31.jsonl: Permission denied (os error 13)",
    );
  });

  it("skips only the lines a byte that is not UTF-8 damaged, reading every good line of every file", async () => {
    // What the lenient read gives for a file whose line b held a 0xFF byte inside a string
    // (still a JSON object once decoded) and whose line c lost its closing brace to one.
    const { bridge, log } = logOver({
      ".quill/audit/2026-03-30.jsonl": line(rec("a", "2026-03-30T10:00:00Z")),
      ".quill/audit/2026-03-31.jsonl":
        line(rec("b", "2026-03-31T09:00:00Z", { payload: { note: "caf\uFFFD" } })) +
        line(rec("keep1", "2026-03-31T10:00:00Z", { payload: { note: "学習" } })) +
        `${JSON.stringify(rec("c", "2026-03-31T11:00:00Z")).slice(0, -1)}\uFFFD\n` +
        line(rec("keep2", "2026-03-31T12:00:00Z")),
      ".quill/audit/2026-04-01.jsonl": line(rec("d", "2026-04-01T10:00:00Z", { payload: { note: "\uFFFD typed" } })),
    });
    bridge.unreadable.add(".quill/audit/2026-03-31.jsonl");
    vi.mocked(console.warn).mockClear();
    expect((await log.readAll()).map((record) => record.id)).toEqual(["a", "keep1", "keep2", "d"]);
    expect(console.warn).toHaveBeenCalledTimes(2);
    expect(console.warn).toHaveBeenCalledWith("読めない記録の行を飛ばしました: 2026-03-31.jsonl");
  });
});
