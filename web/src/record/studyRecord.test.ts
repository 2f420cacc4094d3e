import { createEventRecord } from "./eventRecord";
import { onStudyRecordAppend, plainStudyRecord, studyRecord } from "./studyRecord";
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
