// The application under hostile input, seen from outside: bridge messages cut by a NUL or
// nested far too deep are refused and the next call is answered, and so are an update feed
// and a pool nested far too deep inside a string; a stack overflow in a
// command leaves one line in crash.jsonl and ends the process; a restart leaves none of
// the old image's web and network processes behind as zombies.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, readlinkSync, realpathSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { dataFolderName, openSession, startDriver, startUpdateFeed, waitFor } from "./webdriver.mjs";

const binary = process.env.QUILL_AUTOMATION_BINARY;
const running = [];
const stops = [];
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function launch(prepareHome) {
  const driver = await startDriver(prepareHome);
  const page = await openSession(driver, binary);
  running.push({ driver, page });
  await waitFor(page, "return !!document.querySelector('[data-testid=nav-home]')");
  return { driver, page, pid: applicationPid(driver.home) };
}

after(async () => {
  for (const { driver, page } of running) {
    await page.close().catch(() => {});
    driver.stop();
  }
  for (const stop of stops) stop();
});

function readOrNull(path) {
  try {
    return readFileSync(path, "utf8");
  } catch {
    return null;
  }
}

/** State and parent of a process, or null when it no longer exists. */
function processStat(pid) {
  const stat = readOrNull(`/proc/${pid}/stat`);
  if (stat === null) return null;
  const [state, ppid] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return { state, ppid: Number(ppid) };
}

const processIds = () =>
  readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name))
    .map(Number);

/** The application started for this test: the automation binary running with our HOME. */
function applicationPid(home) {
  const program = realpathSync(binary);
  const found = processIds().filter((pid) => {
    try {
      return (
        readlinkSync(`/proc/${pid}/exe`) === program &&
        readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${home}`)
      );
    } catch {
      return false;
    }
  });
  assert.equal(found.length, 1, `one application process for ${home}`);
  return found[0];
}

const childrenOf = (pid) => processIds().filter((child) => processStat(child)?.ppid === pid);

async function until(condition, what, attempts = 1200) {
  for (let attempt = 0; attempt < attempts; attempt += 1) {
    if (condition()) return;
    await pause(50);
  }
  assert.fail(`never happened: ${what}`);
}

test("hostile bridge messages are refused and the next call answered; a stack overflow leaves one crash line", async () => {
  const app = await launch();
  const answers = await app.page.executeAsync(`
    const done = arguments[arguments.length - 1];
    const handler = window.webkit.messageHandlers.quill;
    // Posted as raw text, past the bridge script: without its frame key the shell refuses
    // every command, so only a message read whole gets the refusal of its command.
    const raw = (text) => handler.postMessage(text).then((reply) => JSON.parse(reply));
    const call = (cmd, args) => window.__QUILL_INTERNALS__.invoke(cmd, args).then(
      (value) => ({ value }),
      (error) => ({ error }),
    );
    const exists = '{"cmd":"quill_fs_exists","args":{"path":".quill"}}';
    const deep = '{"cmd":"plugin:opener|open_url","args":{"url":"https://example.invalid/","with":' +
      "[".repeat(100000) + "]".repeat(100000) + "}}";
    (async () => done({
      whole: await raw(exists),
      cut: await raw(exists + "\\u0000" + '{"cmd":"plugin:app|version"}'),
      deep: await raw(deep),
      nulPath: await call("quill_fs_list_dir", { path: ".quill/..\\u0000" }),
      next: await call("quill_fs_exists", { path: ".quill" }),
    }))();
  `);
  assert.deepEqual(answers, {
    whole: { ok: false, error: "Command quill_fs_exists not allowed by ACL" },
    cut: { ok: false, error: "invalid IPC message" },
    deep: { ok: false, error: "invalid IPC message" },
    nulPath: { error: "path with a NUL byte rejected" },
    next: { value: true },
  });

  const crashLog = join(app.driver.dataHome, dataFolderName, ".quill", "telemetry", "crash.jsonl");
  // The script's own answer may never come back: the application can end first.
  await app.page
    .execute("window.__QUILL_INTERNALS__.invoke('plugin:automation|overflow_stack'); return true;")
    .catch(() => {});
  await until(() => ["Z", undefined].includes(processStat(app.pid)?.state), "the application ended");
  const lines = readFileSync(crashLog, "utf8").split("\n").filter(Boolean);
  assert.equal(lines.length, 1, lines.join("\n"));
  const line = JSON.parse(lines[0]);
  assert.equal(line.message, "fatal signal SIGSEGV (invalid memory access)");
  assert.match(line.ts, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
});

test("an update feed and a pool nested far too deep are refused, and the application answers on", async () => {
  const work = mkdtempSync(join(tmpdir(), "quill-deep-feed-"));
  execFileSync("minisign", ["-G", "-W", "-p", join(work, "maker.pub"), "-s", join(work, "maker.key")], {
    stdio: "ignore",
  });
  const deep = (depth) => "[".repeat(depth) + "]".repeat(depth);
  // The page asks the feed at start-up, so this answer is read before any script of ours runs.
  writeFileSync(
    join(work, "feed.json"),
    `{"version":"99.0.0","url":"{{origin}}/packages/x","signature":"x","notes":${deep(100000)}}`,
  );
  const feed = await startUpdateFeed(work, stops);
  const app = await launch(() => ({
    QUILL_TEST_UPDATE_FEED: `${feed.origin}/api/app/update/{{target}}/{{arch}}/{{current_version}}`,
    QUILL_TEST_UPDATE_CA: feed.ca,
    QUILL_TEST_UPDATE_PUBKEY: readFileSync(join(work, "maker.pub")).toString("base64"),
  }));
  const answers = await app.page.executeAsync(
    `
    const done = arguments[arguments.length - 1];
    const call = (cmd, args) => window.__QUILL_INTERNALS__.invoke(cmd, args).then(
      (value) => ({ value }),
      (error) => ({ error: String(error) }),
    );
    const pool = '{"examId":"toeic-lr","part":7,"questions":' + arguments[0] + "}";
    (async () => done({
      feed: await call("plugin:updater|check", { timeout: 20000 }),
      pool: await call("quill_pool_save", { poolJson: pool }),
      next: await call("quill_fs_exists", { path: ".quill" }),
    }))();
  `,
    [deep(200000)],
  );
  assert.match(answers.feed.error, /the update feed's answer is not valid: JSON text nests deeper than 256 levels/);
  assert.match(answers.pool.error, /^pool JSON parse failed: JSON text nests deeper than 256 levels/);
  assert.deepEqual(answers.next, { value: true });
  assert.equal(
    await app.page.execute("return !!document.querySelector('[data-testid=nav-home]')"),
    true,
    "the window still answers",
  );
  assert.notEqual(processStat(app.pid)?.state ?? "Z", "Z", "the application still runs");
});

test("a restart leaves none of the old image's child processes behind", async () => {
  const app = await launch();
  const before = childrenOf(app.pid);
  assert.ok(before.length > 0, "the web engine's processes run as children");
  await app.page.execute("window.__QUILL_INTERNALS__.invoke('plugin:process|restart'); return true;").catch(() => {});
  // The same process runs the fresh image: the old children end and are reaped (gone from
  // /proc, not left as zombies), and the new image starts children of its own.
  await until(
    () => before.every((pid) => processStat(pid) === null) && childrenOf(app.pid).some((pid) => !before.includes(pid)),
    `the old children ${before.join(", ")} reaped and new ones started`,
  );
  process.kill(app.pid, "SIGTERM");
});
