import { describe, expect, it, vi } from "vitest";
import type { Channel } from "@/shell/ipc/channel";
import { createTollanClient, TollanError, tollanErrorCode, type Listen } from "./tollanClient";

describe("TollanError", () => {
  it.each([
    ["the plug-in's object", { code: "busy", tool: "claude" }, "busy", "claude", "", "busy"],
    [
      "an object with a detail",
      { code: "install_failed", tool: "codex", detail: "https://x/y: HTTP 404 Not Found" },
      "install_failed",
      "codex",
      "https://x/y: HTTP 404 Not Found",
      "install_failed: https://x/y: HTTP 404 Not Found",
    ],
    [
      "the object as JSON text",
      '{"code":"update_unavailable","detail":"not_git"}',
      "update_unavailable",
      undefined,
      "not_git",
      "update_unavailable: not_git",
    ],
    ["plain text", "no such command", "unexpected", undefined, "no such command", "unexpected: no such command"],
    ["an Error", new Error("bridge gone"), "unexpected", undefined, "bridge gone", "unexpected: bridge gone"],
    [
      "an unknown code",
      { code: "exploded", detail: "x" },
      "unexpected",
      undefined,
      "[object Object]",
      "unexpected: [object Object]",
    ],
    ["JSON text of something else", "[1,2]", "unexpected", undefined, "[1,2]", "unexpected: [1,2]"],
  ])("from %s", (_form, failure, code, tool, detail, message) => {
    const error = TollanError.from(failure);
    expect(error).toBeInstanceOf(TollanError);
    expect(error).toBeInstanceOf(Error);
    expect(error.name).toBe("TollanError");
    expect({ code: error.code, tool: error.tool, detail: error.detail, message: error.message }).toEqual({
      code,
      tool,
      detail,
      message,
    });
  });

  it("keeps a TollanError as it is and reads the code of any failure", () => {
    const original = new TollanError("stopped", "", "codex");
    expect(TollanError.from(original)).toBe(original);
    expect(tollanErrorCode(original)).toBe("stopped");
    expect(tollanErrorCode({ code: "login_failed", tool: "claude", detail: "x" })).toBe("login_failed");
    expect(tollanErrorCode("busy")).toBeNull();
    expect(tollanErrorCode({ code: "other" })).toBeNull();
  });
});

describe("createTollanClient", () => {
  const noListen: Listen = () => Promise.resolve(() => {});

  it("calls each command by its plug-in name with its arguments", async () => {
    const answers: Record<string, unknown> = {
      "plugin:tollan|info": [{ tool: "claude", inUse: "app", appVersion: "2.1.0", installing: false }],
      "plugin:tollan|install": "2.1.0",
      "plugin:tollan|login": null,
      "plugin:tollan|cancel_login": null,
      "plugin:tollan|auth_status": { state: "logged_in", account: "a@example.com" },
      "plugin:tollan|maintain": { installed: ["codex"], updated: [], failed: [] },
      "plugin:tollan|codex_models": [{ slug: "gpt-x", name: "GPT X", efforts: ["low", "high"] }],
      "plugin:tollan|app_update_mode": "updater",
    };
    const invoke = vi.fn((command: string) => Promise.resolve(answers[command]));
    const client = createTollanClient(invoke, noListen);

    expect(await client.info()).toEqual(answers["plugin:tollan|info"]);
    expect(await client.install("codex")).toBe("2.1.0");
    expect(await client.login("claude")).toBeUndefined();
    expect(await client.cancelLogin("claude")).toBeUndefined();
    expect(await client.authStatus("codex")).toEqual({ state: "logged_in", account: "a@example.com" });
    expect(await client.maintain()).toEqual(answers["plugin:tollan|maintain"]);
    expect(await client.codexModels()).toEqual(answers["plugin:tollan|codex_models"]);
    expect(await client.appUpdateMode()).toBe("updater");
    expect(invoke.mock.calls).toEqual([
      ["plugin:tollan|info", {}],
      ["plugin:tollan|install", { tool: "codex" }],
      ["plugin:tollan|login", { tool: "claude" }],
      ["plugin:tollan|cancel_login", { tool: "claude" }],
      ["plugin:tollan|auth_status", { tool: "codex" }],
      ["plugin:tollan|maintain", {}],
      ["plugin:tollan|codex_models", {}],
      ["plugin:tollan|app_update_mode", {}],
    ]);
  });

  it("a sign-in with a listener for its address hands a channel along, whose messages reach the listener", async () => {
    const invoke = vi.fn(() => Promise.resolve(null));
    let deliver: (message: string) => void = () => {};
    const channel = { toJSON: () => ({ __quillChannel: 3 }) } as unknown as Channel;
    const client = createTollanClient(invoke, noListen, (onmessage) => {
      deliver = onmessage;
      return channel;
    });
    const heard: string[] = [];
    await client.login("codex", (address) => heard.push(address));
    deliver("https://auth.example/device");
    expect(invoke.mock.calls).toEqual([["plugin:tollan|login", { tool: "codex", onAddress: channel }]]);
    expect(heard).toEqual(["https://auth.example/device"]);
  });

  it("rethrows every failure as a TollanError, an answer of the wrong shape included", async () => {
    const client = createTollanClient(
      (command) =>
        command === "plugin:tollan|app_update_check"
          ? Promise.reject({ code: "update_unavailable", detail: "not_git" })
          : Promise.resolve({ state: "maybe" }),
      noListen,
    );
    await expect(client.appUpdateCheck()).rejects.toMatchObject({
      name: "TollanError",
      code: "update_unavailable",
      message: "update_unavailable: not_git",
    });
    await expect(client.authStatus("claude")).rejects.toMatchObject({ code: "unexpected" });
  });

  it("hands the upkeep events' payloads to their handlers", async () => {
    const handlers = new Map<string, (payload: unknown) => void>();
    const stop = vi.fn();
    const listen: Listen = (event, handler) => {
      handlers.set(event, handler as (payload: unknown) => void);
      return Promise.resolve(stop);
    };
    const client = createTollanClient(() => Promise.resolve(null), listen);
    const installing = vi.fn();
    const updated = vi.fn();
    const progress = vi.fn();
    const unlisten = await client.onInstalling(installing);
    await client.onUpdated(updated);
    await client.onInstallProgress(progress);

    handlers.get("tollan://install-progress")?.({ tool: "codex", received: 10, total: null });
    handlers.get("tollan://install-progress")?.({ tool: "codex", received: "10" });
    expect(progress).toHaveBeenCalledTimes(1);
    expect(progress).toHaveBeenCalledWith({ tool: "codex", received: 10, total: null });

    handlers.get("tollan://installing")?.(["claude", "codex"]);
    const report = {
      installed: ["codex"],
      updated: [],
      failed: [{ code: "install_failed", tool: "claude", detail: "x" }],
    };
    handlers.get("tollan://updated")?.(report);
    expect(installing).toHaveBeenCalledWith(["claude", "codex"]);
    expect(updated).toHaveBeenCalledWith(report);
    unlisten();
    expect(stop).toHaveBeenCalled();
  });
});
