// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { IpcBridge } from "./bridge";
import { Channel } from "./channel";
import { deliver, installFakeShell, type NativeSide } from "./fake-shell";

let calls: Array<{ cmd: string; args: Record<string, unknown> }>;

function answerWith(native: NativeSide) {
  calls = [];
  installFakeShell((call) => {
    calls.push(call);
    return native(call);
  });
}

beforeEach(() => answerWith(() => ({ ok: true, value: null })));

describe("IpcBridge inside the shell", () => {
  it("sends the call as JSON, leaving out undefined keys and passing a channel by reference", async () => {
    answerWith(() => ({ ok: true, value: "Hello" }));
    const channel = new Channel();
    await expect(IpcBridge.invoke("claude_exec", { prompt: "hi", cwd: undefined, onProgress: channel })).resolves.toBe(
      "Hello",
    );
    expect(calls).toEqual([{ cmd: "claude_exec", args: { prompt: "hi", onProgress: { __quillChannel: channel.id } } }]);
  });

  it.each([
    ["JSON text", (text: string) => text],
    // Made by the page's own Uint8Array, as in the window: the test runner's encoder makes them in another realm.
    ["the UTF-8 bytes of JSON text", (text: string) => new Uint8Array(new TextEncoder().encode(text))],
  ])("sends arguments already written as %s as they stand, in place of the argument object", async (_, written) => {
    await IpcBridge.invoke(
      "quill_pool_save",
      { poolJson: "not sent" },
      written('{"poolJson":"{\\"stem\\":\\"あ😀\\"}"}'),
    );
    expect(calls).toEqual([{ cmd: "quill_pool_save", args: { poolJson: '{"stem":"あ😀"}' } }]);
  });

  it("rejects with the native error value unchanged", async () => {
    const error = { code: "not_installed", tool: "codex", detail: "missing" };
    answerWith(() => ({ ok: false, error }));
    await expect(IpcBridge.invoke("plugin:tollan|info")).rejects.toEqual(error);
    answerWith(() => ({ ok: false, error: "Command nope not found" }));
    await expect(IpcBridge.invoke("nope")).rejects.toBe("Command nope not found");
  });

  it("delivers an event's payload alone and stops after unlisten", async () => {
    answerWith(({ cmd }) => ({ ok: true, value: cmd === "plugin:event|listen" ? 7 : null }));
    const handler = vi.fn();
    const unlisten = await IpcBridge.listen("tollan://installing", handler);
    const [{ args }] = calls;
    expect(args).toMatchObject({ event: "tollan://installing" });

    deliver(args.handler as number, ["claude"]);
    expect(handler).toHaveBeenCalledWith(["claude"]);

    unlisten();
    deliver(args.handler as number, ["codex"]);
    expect(handler).toHaveBeenCalledTimes(1);
    expect(calls[1]).toEqual({ cmd: "plugin:event|unlisten", args: { event: "tollan://installing", eventId: 7 } });
  });

  it("rejects listen when the shell refuses the subscription", async () => {
    answerWith(() => ({ ok: false, error: "Command plugin:event|listen not allowed by ACL" }));
    await expect(IpcBridge.listen("x", () => {})).rejects.toBe("Command plugin:event|listen not allowed by ACL");
  });
});

describe("Channel", () => {
  const message = (index: number, text: string) => ({ index, message: text });
  const end = (index: number) => ({ index, end: true });

  it.each([
    ["in order", [message(0, "a"), message(1, "b"), end(2)], ["a", "b"]],
    ["0, 2, 1", [message(0, "a"), message(2, "c"), message(1, "b"), end(3)], ["a", "b", "c"]],
    ["end marker first", [end(3), message(2, "c"), message(1, "b"), message(0, "a")], ["a", "b", "c"]],
  ])("delivers messages in number order: %s", (_, envelopes, expected) => {
    const received: string[] = [];
    const channel = new Channel();
    channel.onmessage = (text) => received.push(text);
    envelopes.forEach((envelope) => deliver(channel.id, envelope));
    expect(received).toEqual(expected);

    // Once every message before the end marker is in, the channel is released.
    deliver(channel.id, message(envelopes.length, "too late"));
    expect(received).toEqual(expected);
  });

  it("keeps delivering after onmessage throws, rethrowing asynchronously", () => {
    vi.useFakeTimers();
    try {
      const received: string[] = [];
      const channel = new Channel();
      channel.onmessage = (text) => {
        received.push(text);
        if (text === "a") throw new Error("handler failed");
      };
      deliver(channel.id, message(0, "a"));
      deliver(channel.id, message(1, "b"));
      expect(received).toEqual(["a", "b"]);
      expect(() => vi.runAllTimers()).toThrow("handler failed");
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("appVersion", () => {
  it("prefers a non-empty test hook and asks the shell otherwise", async () => {
    const { appVersion } = await import("./app-version");
    answerWith(({ cmd }) => ({ ok: true, value: cmd === "plugin:app|version" ? "0.2.19" : null }));
    window.__quillAppVersionMock = "9.9.9";
    await expect(appVersion()).resolves.toBe("9.9.9");
    window.__quillAppVersionMock = "";
    await expect(appVersion()).resolves.toBe("0.2.19");
    delete window.__quillAppVersionMock;
    await expect(appVersion()).resolves.toBe("0.2.19");
    expect(calls.map((call) => call.cmd)).toEqual(["plugin:app|version", "plugin:app|version"]);
  });
});
