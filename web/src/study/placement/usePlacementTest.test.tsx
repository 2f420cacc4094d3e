import { act, renderHook, waitFor } from "@testing-library/react";
import { createMemoryBridge, installMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { usePlacementTest } from "./usePlacementTest";

vi.mock("@/content/accessors", async (original) => ({
  ...(await original<typeof import("@/content/accessors")>()),
  placementContent: () => Promise.reject(new Error("tables missing")),
}));

test("questions that fail to load leave the intro with its error and the start button free", async () => {
  installMemoryBridge(createMemoryBridge());
  vi.spyOn(console, "error").mockImplementation(() => {});
  const { result } = renderHook(() => usePlacementTest());

  act(() => result.current.start({ purpose: "toeic", experience: "", confidence: "average" }));

  await waitFor(() => expect(result.current.error).toBe("問題を読み込めませんでした。もう一度お試しください。"));
  expect(result.current).toMatchObject({ phase: "intro", busy: false });
});
