// The real application in a real window: the automation build under Xvfb, driven over
// WebDriver. Usage: node --test window.test.mjs with QUILL_AUTOMATION_BINARY and
// QUILL_SCREENSHOT_DIR set (CTest sets both).
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { openSession, startDriver, waitFor } from "./webdriver.mjs";

const binary = process.env.QUILL_AUTOMATION_BINARY;
const screenshotDir = process.env.QUILL_SCREENSHOT_DIR ?? ".";

// Settles a bridge call in the page as {ok, value} so rejections come back as data.
const invokeScript = `
  const [cmd, args, done] = arguments;
  window.__QUILL_INTERNALS__.invoke(cmd, args).then(
    (value) => done({ ok: true, value: value ?? null }),
    (error) => done({ ok: false, value: error }));`;

let driver;
let page;
const invoke = (cmd, args = {}) => page.executeAsync(invokeScript, [cmd, args]);

// A stand-in for the system opener on PATH that logs the one argument it gets.
function fakeOpener(home) {
  const bin = join(home, "bin");
  mkdirSync(bin);
  writeFileSync(join(bin, "xdg-open"), `#!/bin/sh\necho "$#:$1" >> '${join(home, "opened.log")}'\n`);
  chmodSync(join(bin, "xdg-open"), 0o755);
  return { PATH: `${bin}:${process.env.PATH}` };
}

async function openedLines(expected) {
  const log = join(driver.home, "opened.log");
  for (let attempt = 0; attempt < 200; attempt += 1) {
    const lines = existsSync(log) ? readFileSync(log, "utf8").trim().split("\n") : [];
    if (lines.length >= expected) return lines;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return [];
}

// A runtime folder of the test's own, where the shell writes its web-process extension.
function runtimeFolder(home) {
  mkdirSync(join(home, "run"), { mode: 0o700 });
  return { XDG_RUNTIME_DIR: join(home, "run") };
}

before(async () => {
  driver = await startDriver((home) => ({ ...fakeOpener(home), ...runtimeFolder(home) }));
  page = await openSession(driver, binary);
  await waitFor(page, "return document.readyState === 'complete' && !!window.__QUILL_INTERNALS__");
});

after(async () => {
  await page?.close();
  driver?.stop();
});

test("opens the window main on the embedded page and creates the data folder", async () => {
  assert.equal(await page.url(), "vale://localhost/index.html");
  assert.equal(await page.title(), "Quillmere Vale");
  const { width, height } = await page.windowRect();
  assert.deepEqual({ width, height }, { width: 1200, height: 800 });
  assert.ok(statSync(join(driver.dataHome, "com.quillmere.vale")).isDirectory());

  // Keep a picture of the window beside the build, once the page has drawn (or not).
  await waitFor(page, "return document.getElementById('root')?.childElementCount > 0", 40).catch(() => {});
  mkdirSync(screenshotDir, { recursive: true });
  writeFileSync(join(screenshotDir, "window-main.png"), await page.screenshot());
});

// The web build must parse in this WebKit's JavaScript engine, whose Unicode tables may
// be older than the bundler's: an unquoted key with U+30FB is a syntax error here.
test("runs the page's own script", async () => {
  const loaded = await page.executeAsync(`
    const done = arguments[0];
    import(document.querySelector("script[type=module]").src).then(() => done("ok"), (error) => done(String(error)));`);
  assert.equal(loaded, "ok");
  await waitFor(page, "return document.getElementById('root')?.childElementCount > 0");
});

test("serves the embedded files with the security policy", async () => {
  const served = await page.executeAsync(`
    const done = arguments[0];
    fetch("vale://localhost/index.html").then(
      async (response) => done({ status: response.status, policy: response.headers.get("content-security-policy"),
                                 html: (await response.text()).includes('id="root"') }),
      (error) => done({ error: String(error) }));`);
  assert.equal(served.status, 200, JSON.stringify(served));
  assert.ok(served.html);
  assert.match(served.policy, /script-src 'self'/);
  assert.match(served.policy, /object-src 'none'/);
  assert.match(served.policy, /base-uri 'self'/);
  assert.doesNotMatch(served.policy, /default-src/);

  // The policy is in force: an inline script the page adds does not run.
  const inlineRan = await page.executeAsync(`
    const done = arguments[0];
    const script = document.createElement("script");
    script.textContent = "window.__inlineRan = true";
    document.head.append(script);
    setTimeout(() => done(window.__inlineRan === true), 50);`);
  assert.equal(inlineRan, false);
});

test("answers a command call from the page", async () => {
  const greeting = await invoke("greet", { name: "Ada" });
  assert.equal(greeting.ok, true);
  assert.match(greeting.value, /Ada/);
});

// A large text answer travels through the web-process extension, not as JSON text: it must
// come back the same, escapes and characters outside the Basic Multilingual Plane included,
// and the extension's taker stays out of the page's reach.
test("answers a large text unchanged", async () => {
  const folders = readdirSync(join(driver.home, "run", "com.quillmere.vale"));
  assert.equal(folders.length, 1);
  assert.ok(statSync(join(driver.home, "run", "com.quillmere.vale", folders[0], "libquill-page.so")).isFile());
  assert.equal(await page.execute("return typeof window.__QUILL_LARGE__"), "undefined");
  const answered = await page.executeAsync(`
    const done = arguments[0];
    const name = "質問 \\"quoted\\" back\\\\slash\\n\\ttab \\u0001 😀 ".repeat(4000);
    window.__QUILL_INTERNALS__.invoke("greet", { name }).then(
      (value) => done({ same: value === "Hello, " + name + "! Welcome to Quillmere Vale.", length: value.length }),
      (error) => done({ error: String(error) }));`);
  assert.equal(answered.same, true, JSON.stringify(answered));
  assert.ok(answered.length > 64 * 1024);
});

// A caller that keeps a large call written may hand it over as the UTF-8 bytes of its JSON text.
test("takes a large call written as UTF-8 bytes unchanged", async () => {
  const answered = await page.executeAsync(`
    const done = arguments[0];
    const name = "質問 \\"quoted\\" 😀 ".repeat(8000);
    const argsJson = new TextEncoder().encode(JSON.stringify({ name }));
    window.__QUILL_INTERNALS__.invoke("greet", { name: "not sent" }, argsJson).then(
      (value) => done({ same: value === "Hello, " + name + "! Welcome to Quillmere Vale.", size: argsJson.length }),
      (error) => done({ error: String(error) }));`);
  assert.equal(answered.same, true, JSON.stringify(answered).slice(0, 300));
  assert.ok(answered.size > 64 * 1024);
});

test("rejects an unknown command and a missing argument with the shell's errors", async () => {
  assert.deepEqual(await invoke("no_such_command"), { ok: false, value: "Command no_such_command not found" });
  assert.deepEqual(await invoke("plugin:opener|open_path", { path: "/" }), {
    ok: false,
    value: "Command plugin:opener|open_path not allowed by ACL",
  });
  const missing = await invoke("greet", {});
  assert.equal(missing.ok, false);
  assert.match(missing.value, /name/);
});

test("delivers channel messages posted as 0, 2, 1 in the order 0, 1, 2", async () => {
  const received = await page.executeAsync(`
    const done = arguments[0];
    const bridge = window.__QUILL_INTERNALS__;
    const messages = [];
    const id = bridge.openChannel((message) => {
      messages.push(message);
      if (messages.length === 3) done(messages);
    });
    bridge.invoke("plugin:automation|channel_order", { onEvent: { __quillChannel: id } })
      .catch((error) => done({ error }));`);
  assert.deepEqual(received, ["0", "1", "2"]);
});

test("hands a natively emitted event's payload alone to the listener", async () => {
  const payload = await page.executeAsync(`
    const done = arguments[0];
    const bridge = window.__QUILL_INTERNALS__;
    const handler = bridge.transformCallback((payload) => done(payload));
    bridge.invoke("plugin:event|listen", { event: "tollan://installing", handler })
      .then(() => bridge.invoke("plugin:automation|emit", { event: "tollan://installing", payload: ["claude"] }))
      .catch((error) => done({ error }));`);
  assert.deepEqual(payload, ["claude"]);
});

test("keeps the page on its own content and hands clicked outside links to the opener", async () => {
  await page.execute("window.location.href = 'https://example.com/moved'; return null;");
  await page.execute("window.open('https://example.com/popup'); return null;");
  await page.execute(`
    const link = Object.assign(document.createElement("a"),
      { id: "outside-link", href: "https://example.com/a?b=1&c=$(id)", target: "_blank", textContent: "outside" });
    document.body.prepend(link);
    return null;`);
  await page.click("#outside-link");
  assert.deepEqual(await invoke("plugin:opener|open_url", { url: "mailto:learner@example.com" }), {
    ok: true,
    value: null,
  });
  // Both openers run detached, so their lines may land in either order.
  assert.deepEqual((await openedLines(2)).sort(), [
    "1:https://example.com/a?b=1&c=$(id)",
    "1:mailto:learner@example.com",
  ]);
  assert.equal(await page.url(), "vale://localhost/index.html");
});
