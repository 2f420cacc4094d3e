import { createDataFiles } from "@/shell/files/dataFiles";
import { createMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { sessionFilePath, sessionFileStorage } from "./sessionFile";

const setup = (files: Record<string, string> = {}) => {
  const bridge = createMemoryBridge(files);
  return { bridge, storage: sessionFileStorage(createDataFiles(bridge.invoke)) };
};

describe("the session file", () => {
  it("keeps every item in the file, the last change winning, and clearing leaves none of them", async () => {
    const { bridge, storage } = setup();
    await Promise.all([storage.setItem("session", "token-1"), storage.setItem("verifier", "v")]);
    await storage.setItem("session", "token-2");
    expect(JSON.parse(bridge.files.get(sessionFilePath) ?? "")).toEqual({ session: "token-2", verifier: "v" });

    const restarted = sessionFileStorage(createDataFiles(bridge.invoke));
    expect(await restarted.getItem("session")).toBe("token-2");
    await restarted.removeItem("verifier");
    await restarted.clear();
    expect(bridge.files.get(sessionFilePath)).toBe("{}");
    expect(await restarted.getItem("session")).toBeNull();
  });

  it.each([
    ["no file", {}],
    ["a damaged file", { [sessionFilePath]: "{not json" }],
    ["a file of another shape", { [sessionFilePath]: '["token"]' }],
  ])("reads %s as empty", async (_name, files) => {
    expect(await setup(files).storage.getItem("session")).toBeNull();
  });
});
