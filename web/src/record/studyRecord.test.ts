// @vitest-environment jsdom
import { createEventRecord } from "./eventRecord";
import { forgetStudyRecord, onStudyRecordAppend, plainStudyRecord, studyRecord } from "./studyRecord";
import { createMemoryBridge, installMemoryBridge } from "@/shell/files/testing/memoryBridge";

const record = () =>
  createEventRecord({ context: "review", type: "review_item_graded", taskId: null, sessionId: null, payload: {} });

describe("append listeners", () => {
  let removeBridge: () => void;
  const removers: Array<() => void> = [];
  beforeEach(() => {
    removeBridge = installMemoryBridge(createMemoryBridge());
  });
  afterEach(() => {
    removers.splice(0).forEach((remove) => remove());
    removeBridge();
  });

  it("calls every listener once per append, in order, even when one throws", async () => {
    const seen: string[] = [];
    removers.push(
      onStudyRecordAppend(() => {
        seen.push("first");
        throw new Error("listener failed");
      }),
    );
    const second = (r: { id: string }) => seen.push(`second:${r.id}`);
    removers.push(onStudyRecordAppend(second), onStudyRecordAppend(second));
    const appended = record();
    await studyRecord().append(appended);
    expect(seen).toEqual(["first", `second:${appended.id}`]);
    await plainStudyRecord().append(record());
    expect(seen).toHaveLength(2);
    expect(await studyRecord().readAll()).toHaveLength(2);
  });

  it("calls no listener when the append fails, and stops calling a removed one", async () => {
    const listener = vi.fn();
    const remove = onStudyRecordAppend(listener);
    removeBridge();
    await expect(studyRecord().append(record())).rejects.toBeDefined();
    expect(listener).not.toHaveBeenCalled();
    removeBridge = installMemoryBridge(createMemoryBridge());
    remove();
    await studyRecord().append(record());
    expect(listener).not.toHaveBeenCalled();
  });
});

describe("the kept record", () => {
  const at = (id: string, ts: string) => ({ ...record(), id, ts });
  const day = (...records: object[]) => `${records.map((r) => JSON.stringify(r)).join("\n")}\n`;
  const reads = (bridge: ReturnType<typeof createMemoryBridge>) =>
    bridge.calls.filter((call) => call.command.startsWith("quill_fs_read_text")).length;
  let removeBridge = () => {};
  afterEach(() => removeBridge());

  it("is read from the day files once and kept in time order by every append, with or without listeners", async () => {
    const bridge = createMemoryBridge({
      ".quill/audit/2026-03-01.jsonl": day(at("a", "2026-03-01T09:00:00Z"), at("c", "2026-03-01T11:00:00Z")),
      ".quill/audit/2026-03-02.jsonl": day(at("d", "2026-03-02T08:00:00Z")),
    });
    removeBridge = installMemoryBridge(bridge);
    expect((await studyRecord().readAll()).map((r) => r.id)).toEqual(["a", "c", "d"]);
    const firstReads = reads(bridge);

    await studyRecord().append(at("b", "2026-03-01T10:00:00Z"));
    await plainStudyRecord().append(at("e", "2026-03-02T08:00:00Z"));
    const kept = await studyRecord().readAll();
    expect(kept.map((r) => r.id)).toEqual(["a", "b", "c", "d", "e"]);
    expect(reads(bridge)).toBe(firstReads);

    // What is kept is what a fresh read of the files gives.
    forgetStudyRecord();
    expect(await studyRecord().readAll()).toEqual(kept);
  });

  it("holds an append made while the read is under way exactly once", async () => {
    const bridge = createMemoryBridge({ ".quill/audit/2026-03-01.jsonl": day(at("a", "2026-03-01T09:00:00Z")) });
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    removeBridge = installMemoryBridge({
      ...bridge,
      invoke: (command, args) =>
        command.startsWith("quill_fs_read_text")
          ? held.then(() => bridge.invoke(command, args))
          : bridge.invoke(command, args),
    });
    const reading = studyRecord().readAll();
    // Written to the file before the held read gets to it: the read sees it as well.
    await studyRecord().append(at("b", "2026-03-01T10:00:00Z"));
    release();
    expect((await reading).map((r) => r.id)).toEqual(["a", "b"]);
    expect((await studyRecord().readAll()).map((r) => r.id)).toEqual(["a", "b"]);
  });

  it("keeps nothing from a failed read: the next read goes to the files again", async () => {
    const bridge = createMemoryBridge({ ".quill/audit/2026-03-01.jsonl": day(at("a", "2026-03-01T09:00:00Z")) });
    bridge.denied.add(".quill/audit/2026-03-01.jsonl");
    removeBridge = installMemoryBridge(bridge);
    await expect(studyRecord().readAll()).rejects.toMatch("Permission denied");
    bridge.denied.clear();
    expect((await studyRecord().readAll()).map((r) => r.id)).toEqual(["a"]);
  });
});
