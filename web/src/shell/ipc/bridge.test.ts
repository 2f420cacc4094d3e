// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { IpcBridge } from "./bridge";
import { tryChannel } from "./channel";

afterEach(() => {
  delete window.__quillBridgeMock;
  delete window.__quillBridgeListen;
});

// These run without the shell's bridge object: every road either reaches a hook or fails.
describe("IpcBridge under the window test hooks", () => {
  it.each([
    ["a plain value", () => 42, { ok: true, value: 42 }],
    ["undefined", () => undefined, { ok: true, value: undefined }],
    ["a promise", async () => "later", { ok: true, value: "later" }],
    [
      "a throw",
      () => {
        throw "broken";
      },
      { ok: false, value: "broken" },
    ],
    ["a rejection", () => Promise.reject({ code: "x" }), { ok: false, value: { code: "x" } }],
  ])("settles with the mock's outcome: %s", async (_, mock, expected) => {
    window.__quillBridgeMock = mock;
    const settled = await IpcBridge.invoke("plugin:tollan|info").then(
      (value) => ({ ok: true, value }),
      (value) => ({ ok: false, value }),
    );
    expect(settled).toEqual(expected);
  });

  it("hands the mock the name and the very argument object", async () => {
    const mock = vi.fn();
    window.__quillBridgeMock = mock;
    const args = { path: ".quill/a.json" };
    await IpcBridge.invoke("quill_fs_read_text", args);
    expect(mock).toHaveBeenCalledWith("quill_fs_read_text", args);
    expect(mock.mock.calls[0][1]).toBe(args);
  });

  it("rejects when the mock is not a function", async () => {
    window.__quillBridgeMock = "yes" as never;
    await expect(IpcBridge.invoke("greet", { name: "a" })).rejects.toBeInstanceOf(TypeError);
  });

  it("rejects without the shell once the mock is removed", async () => {
    window.__quillBridgeMock = () => "mocked";
    await expect(IpcBridge.invoke("greet")).resolves.toBe("mocked");
    delete window.__quillBridgeMock;
    await expect(IpcBridge.invoke("greet")).rejects.toThrow(/bridge is not available/);
  });

  it("turns events off under the command mock alone", async () => {
    window.__quillBridgeMock = () => null;
    const handler = vi.fn();
    const unlisten = await IpcBridge.listen("tollan://installing", handler);
    expect(() => unlisten()).not.toThrow();
    expect(handler).not.toHaveBeenCalled();
  });

  it("lets the listen hook answer even beside the command mock", async () => {
    window.__quillBridgeMock = () => null;
    const unlisten = vi.fn();
    window.__quillBridgeListen = ((_event: string, handler: (payload: unknown) => void) => {
      handler(["claude"]);
      return unlisten;
    }) as never;
    const handler = vi.fn();
    await expect(IpcBridge.listen("tollan://installing", handler)).resolves.toBe(unlisten);
    expect(handler).toHaveBeenCalledWith(["claude"]);
  });

  it("gives a chat call an undefined channel where no shell can carry one", async () => {
    const mock = vi.fn();
    window.__quillBridgeMock = mock;
    await IpcBridge.invoke("claude_exec", { prompt: "hi", onProgress: tryChannel(() => {}) });
    const args = mock.mock.calls[0][1];
    expect("onProgress" in args).toBe(true);
    expect(args.onProgress).toBeUndefined();
  });
});
