// @vitest-environment jsdom
import { expect, test } from "vitest";
import { deliver, installFakeShell } from "./fake-shell";
import { checkForUpdate, type DownloadEvent } from "./updater";

test("a found update is downloaded through its resource id with the progress read from the channel", async () => {
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  installFakeShell(({ cmd, args }) => {
    calls.push({ cmd, args });
    if (cmd === "plugin:updater|check")
      return { ok: true, value: { rid: 3, version: "0.2.20", body: "notes", date: null, currentVersion: "0.2.19" } };
    const channel = (args.onEvent as { __quillChannel: number }).__quillChannel;
    const messages = [
      { event: "Started", data: { contentLength: 400 } },
      "not json",
      { event: "Progress", data: { chunkLength: 100 } },
      { event: "Unknown" },
      { event: "Finished" },
    ];
    messages.forEach((message, index) =>
      deliver(channel, { index, message: typeof message === "string" ? message : JSON.stringify(message) }),
    );
    deliver(channel, { index: messages.length, end: true });
    return { ok: true, value: null };
  });

  const update = await checkForUpdate(20_000);
  expect(update).toMatchObject({ version: "0.2.20", body: "notes", date: null });
  const events: DownloadEvent[] = [];
  await update?.downloadAndInstall((event) => events.push(event));

  expect(calls[0]).toEqual({ cmd: "plugin:updater|check", args: { timeout: 20_000 } });
  expect(calls[1]).toMatchObject({ cmd: "plugin:updater|download_and_install", args: { rid: 3 } });
  expect(events).toEqual([
    { event: "Started", contentLength: 400 },
    { event: "Progress", chunkLength: 100 },
    { event: "Finished" },
  ]);
});

test("no update is null; a refused download rejects with the shell's error", async () => {
  installFakeShell(() => ({ ok: true, value: null }));
  expect(await checkForUpdate(20_000)).toBeNull();

  installFakeShell(({ cmd }) =>
    cmd === "plugin:updater|check"
      ? { ok: true, value: { rid: 1, version: "0.2.20" } }
      : { ok: false, error: "signature verification failed" },
  );
  const update = await checkForUpdate(20_000);
  expect(update).toMatchObject({ body: null, date: null });
  await expect(update?.downloadAndInstall(() => {})).rejects.toBe("signature verification failed");
});
