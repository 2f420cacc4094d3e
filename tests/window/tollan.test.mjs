// The tollan plug-in in the real window on a fresh data folder, with the release-server
// stand-in as the tools' publisher: the first upkeep pass installs both tools, a later
// pass that finds Codex gone announces and reinstalls it and the page hears both events,
// info reports the installed versions, and the commands the window is not granted stay
// refused.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import { openSession, startDriver, waitFor } from "./webdriver.mjs";

const binary = process.env.QUILL_AUTOMATION_BINARY;
const serverScript = fileURLToPath(new URL("../../stand-ins/release-server/server.py", import.meta.url));
const dataFolder = "com.quillmere.vale";

const invokeScript = `
  const [cmd, args, done] = arguments;
  window.__QUILL_INTERNALS__.invoke(cmd, args).then(
    (value) => done({ ok: true, value: value ?? null }),
    (error) => done({ ok: false, value: error }));`;

// Listens the way the page's tool client does: the event family of the bridge.
const listenScript = `
  const done = arguments[0];
  const internals = window.__QUILL_INTERNALS__;
  window.__tollanHeard = [];
  const listen = (event) => internals.invoke("plugin:event|listen", {
    event,
    handler: internals.transformCallback((payload) => window.__tollanHeard.push({ event, payload })),
  });
  Promise.all([listen("tollan://installing"), listen("tollan://updated")]).then(() => done(true), (error) => done(String(error)));`;

let server;
let release;
let driver;
let page;
const invoke = (cmd, args = {}) => page.executeAsync(invokeScript, [cmd, args]);

function startReleaseServer(certs) {
  const child = spawn("python3", [serverScript, "--certs", certs], { detached: true, stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error("the release server did not get ready")), 60_000);
    child.stdout.on("data", (chunk) => {
      text += chunk;
      if (!text.includes("\n")) return;
      clearTimeout(timer);
      resolve({ child, ...JSON.parse(text.slice(0, text.indexOf("\n"))) });
    });
    child.on("exit", () => reject(new Error("the release server ended before it was ready")));
  });
}

before(async () => {
  const scratch = mkdtempSync(join(tmpdir(), "quill-tollan-window-"));
  server = await startReleaseServer(join(scratch, "certs"));
  release = `https://127.0.0.1:${server.port}/s/ok`;
  driver = await startDriver(() => ({
    QUILL_TEST_RELEASE_BASE: release,
    QUILL_TEST_RELEASE_CA: server.ca,
    QUILL_TEST_UPKEEP_SECONDS: "2",
  }), { tools: false });
  page = await openSession(driver, binary);
  await waitFor(page, "return document.readyState === 'complete' && !!window.__QUILL_INTERNALS__");
});

after(async () => {
  await page?.close();
  driver?.stop();
  if (server) process.kill(-server.child.pid, "SIGTERM");
});

async function until(check, what) {
  for (let attempt = 0; attempt < 1200; attempt += 1) {
    const value = await check();
    if (value) return value;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`never happened: ${what}`);
}

test("a fresh data folder gets both tools, and a missing one is announced and installed again", async () => {
  const installedBoth = await until(async () => {
    const info = await invoke("plugin:tollan|info");
    return info.ok && info.value.every((tool) => tool.appVersion !== null) ? info.value : null;
  }, "both tools installed by the first pass");
  assert.deepEqual(installedBoth, [
    { tool: "claude", inUse: "app", appVersion: "2.1.3", installing: false },
    { tool: "codex", inUse: "app", appVersion: "0.46.0", installing: false },
  ]);
  const data = join(driver.dataHome, dataFolder);
  assert.ok(existsSync(join(data, "claude-code", "2.1.3", "claude")), "the tool folders lie in the data folder");

  assert.equal(await page.executeAsync(listenScript), true);
  rmSync(join(data, "codex"), { recursive: true, force: true });

  const heard = await until(async () => {
    const events = await page.execute("return window.__tollanHeard");
    return events.some((entry) => entry.event === "tollan://updated") ? events : null;
  }, "the next pass's updated event");
  assert.deepEqual(heard, [
    { event: "tollan://installing", payload: ["codex"] },
    { event: "tollan://updated", payload: { installed: ["codex"], updated: [], failed: [] } },
  ]);
  const info = await invoke("plugin:tollan|info");
  assert.equal(info.value[1].appVersion, "0.46.0");
});

test("the window may not run upkeep, jobs or a git update", async () => {
  for (const command of ["maintain", "run", "app_update_apply"]) {
    assert.deepEqual(await invoke(`plugin:tollan|${command}`), {
      ok: false,
      value: `Command plugin:tollan|${command} not allowed by ACL`,
    });
  }
  assert.deepEqual(await invoke("plugin:tollan|app_update_mode"), { ok: true, value: "updater" });
  assert.deepEqual(await invoke("plugin:tollan|app_update_check"), {
    ok: false,
    value: { code: "update_unavailable", detail: "not_git" },
  });
});
