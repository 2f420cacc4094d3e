// The AI tools in the real window. With the stand-in tools in the private tool store the tutor
// chat answers through Claude with the stand-in's configured reply, its outside link goes to the
// system opener and a restart brings the talk back; with Claude signed out and ChatGPT signed in
// the chat answers through ChatGPT and says so. With no tools and the publisher out of reach the
// start-up ends on the setup error, and its retry once the publisher answers installs Claude Code
// and reaches the frame, where the Claude card reports the installed copy, signed out until the
// learner signs in from it. A turn the signed-out tool fails ends in the sign-in reason.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { createServer, connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { fileURLToPath } from "node:url";
import { dataFolderName, openSession, startDriver, waitFor } from "./webdriver.mjs";

const binary = process.env.QUILL_AUTOMATION_BINARY;
const screenshotDir = process.env.QUILL_SCREENSHOT_DIR ?? ".";
const serverScript = fileURLToPath(new URL("../../stand-ins/release-server/server.py", import.meta.url));
const running = [];
const stops = [];

const reply =
  "Start with [the review screen](quill:page/review), then read [the official guide](https://example.com/toeic-guide).";

// A wrongly answered question recorded for review, due now, so the review screen shows it.
const reviewItem = {
  id: "rec-r-101",
  ts: "2026-01-05T10:00:00Z",
  context: "review",
  type: "review_item_recorded",
  taskId: null,
  sessionId: null,
  payload: {
    source: "study",
    question: {
      id: "r-101",
      part: 5,
      stem: "The quarterly report must be ------- by Friday.",
      answer: "C",
      skill: "tense-voice",
      difficulty: 2,
      choices: ["submit", "submitting", "submitted", "submits"].map((text, index) => ({ key: "ABCD"[index], text })),
    },
  },
};

// Preferences, the review item, a system opener that logs what it is asked to open, and the
// stand-ins' answers.
function prepare(preferences, env = {}) {
  return (home) => {
    const quill = join(home, "data", dataFolderName, ".quill");
    mkdirSync(join(quill, "audit"), { recursive: true });
    writeFileSync(join(quill, "preferences.json"), JSON.stringify({ personaPicked: true, ...preferences }));
    writeFileSync(join(quill, "audit", "2026-01-05.jsonl"), `${JSON.stringify(reviewItem)}\n`);
    const bin = join(home, "bin");
    mkdirSync(bin, { recursive: true });
    writeFileSync(join(bin, "xdg-open"), `#!/bin/sh\necho "$1" >> '${join(home, "opened.log")}'\n`);
    chmodSync(join(bin, "xdg-open"), 0o755);
    return { PATH: `${bin}:${process.env.PATH}`, FAKE_CLAUDE_RECORD: join(home, "claude-calls.jsonl"), ...env };
  };
}

async function launch(prepareHome, options) {
  const driver = await startDriver(prepareHome, options);
  const page = await openSession(driver, binary);
  const entry = { driver, page };
  running.push(entry);
  return entry;
}

async function close({ driver, page }) {
  await page.close();
  driver.stop();
  running.splice(running.indexOf(running.find((entry) => entry.page === page)), 1);
}

after(async () => {
  for (const { driver, page } of running) {
    await page.close();
    driver.stop();
  }
  for (const stop of stops) stop();
});

const chatText = "return document.querySelector('[data-testid=guide-chat]')?.textContent ?? ''";

async function ask(page, question) {
  await page.click("[data-testid=guide-launch]");
  await waitFor(page, "return !!document.querySelector('[data-testid=guide-chat] textarea')", 600);
  await page.type("[data-testid=guide-chat] textarea", `${question}\uE007`);
}

async function openAiSettings(page) {
  await page.click("[data-testid=account-button]");
  await page.click("[data-testid=open-settings]");
  await page.click("[data-testid=settings-nav-engines]");
}

function turnsOf(home) {
  const file = join(home, "claude-calls.jsonl");
  if (!existsSync(file)) return [];
  const calls = readFileSync(file, "utf8").trim().split("\n").map((line) => JSON.parse(line));
  return calls.filter((call) => "stdin" in call);
}

async function linesOf(file, expected) {
  for (let attempt = 0; attempt < 400; attempt += 1) {
    const lines = existsSync(file) ? readFileSync(file, "utf8").trim().split("\n") : [];
    if (lines.length >= expected) return lines;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return [];
}

test("the tutor answers with Claude's reply, its outside link goes to the opener, and a restart restores the talk", async () => {
  const first = await launch(prepare({ theme: "light" }, { FAKE_CLAUDE_REPLY: reply, FAKE_CLAUDE_SESSION: "tutor-1" }));
  const { page, driver } = first;
  await waitFor(page, "return !!document.querySelector('[data-testid=nav-review]')", 1200);
  await page.click("[data-testid=nav-review]");
  await waitFor(page, "return document.body.textContent.includes('The quarterly report must be')", 600);
  await ask(page, "What should I start with?");
  await waitFor(page, "return !!document.querySelector('[data-testid=guide-chat] [data-testid=app-link-review]')", 1200);
  assert.match(await page.execute(chatText), /Start with the review screen →, then read the official guide\./);
  assert.doesNotMatch(await page.execute(chatText), /Echo: /);
  writeFileSync(join(screenshotDir, "window-tutor-chat-light.png"), await page.screenshot());

  const [turn] = turnsOf(driver.home);
  assert.match(turn.stdin, /いま学習者が開いている画面: 復習/);
  assert.match(turn.stdin, /The quarterly report must be ------- by Friday\./);
  assert.match(turn.stdin, /学習者: What should I start with\?/);

  await page.click("[data-testid=guide-chat] a[href='https://example.com/toeic-guide']");
  assert.deepEqual(await linesOf(join(driver.home, "opened.log"), 1), ["https://example.com/toeic-guide"]);

  await close(first);
  const second = await launch(() => ({}), { home: driver.home, tools: false });
  await waitFor(second.page, "return !!document.querySelector('[data-testid=guide-launch]')", 1200);
  await second.page.click("[data-testid=guide-launch]");
  await waitFor(second.page, `${chatText.replace("return ", "return (")}).includes('then read the official guide')`, 600);
  assert.equal(await second.page.execute("return document.querySelector('[data-testid=teacher-chat-empty]')"), null);
});

test("with Claude signed out and ChatGPT signed in, the chat answers through ChatGPT and says so", async () => {
  const { page } = await launch(
    prepare(
      { theme: "dark", mainAi: "claude", model: "sonnet" },
      { FAKE_CLAUDE_AUTH: "logged_out", FAKE_CODEX_REPLY: "ChatGPT answers: begin with part 5." },
    ),
  );
  await waitFor(page, "return !!document.querySelector('[data-testid=guide-launch]')", 1200);
  await ask(page, "Where do I begin?");
  await waitFor(page, `${chatText.replace("return ", "return (")}).includes('ChatGPT answers: begin with part 5.')`, 1200);
  assert.equal(
    await page.execute("return document.querySelector('[data-testid=teacher-chat-fallback]').getAttribute('data-to')"),
    "chatgpt",
  );
  writeFileSync(join(screenshotDir, "window-tutor-chat-fallback-dark.png"), await page.screenshot());
  await page.click("[data-testid=guide-launch]");

  await openAiSettings(page);
  await waitFor(page, "return document.querySelector('[data-testid=codex-account]') !== null", 600);
  assert.equal(await page.execute("return !!document.querySelector('[data-testid=cli-login-claude]')"), true);
  writeFileSync(join(screenshotDir, "window-settings-ai-dark.png"), await page.screenshot());
});

test("a Claude turn the tool reports as signed out ends in the sign-in reason, not in the tutor's words", async () => {
  const { page } = await launch(
    prepare(
      { theme: "light", mainAi: "claude", model: "sonnet" },
      { FAKE_CLAUDE_MODE: "not-logged-in", FAKE_CODEX_AUTH: "none" },
    ),
  );
  await waitFor(page, "return !!document.querySelector('[data-testid=guide-launch]')", 1200);
  await ask(page, "Where do I begin?");
  await waitFor(page, `${chatText.replace("return ", "return (")}).includes('Claude のサインインが切れています')`, 1200);
  assert.doesNotMatch(await page.execute(chatText), /Not logged in/);
  await waitFor(page, "return (document.querySelector('[data-testid=gen-gate]')?.textContent ?? '').includes('Claude にサインインが必要です')", 600);
  writeFileSync(join(screenshotDir, "window-tutor-chat-signed-out-light.png"), await page.screenshot());
  await page.click("[data-testid=guide-launch]");

  await openAiSettings(page);
  await waitFor(page, "return !!document.querySelector('[data-testid=claude-signin-expired]')", 600);
  assert.equal(await page.execute("return !!document.querySelector('[data-testid=cli-login-claude]')"), true);
});

// The release-server stand-in behind a port that refuses connections until `open()` is called.
async function releaseServerBehindGate() {
  const certs = join(mkdtempSync(join(tmpdir(), "quill-ai-tools-")), "certs");
  const child = spawn("python3", [serverScript, "--certs", certs], { detached: true, stdio: ["ignore", "pipe", "inherit"] });
  stops.push(() => process.kill(-child.pid, "SIGTERM"));
  const ready = await new Promise((resolve, reject) => {
    let text = "";
    child.stdout.on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(JSON.parse(text.slice(0, text.indexOf("\n"))));
    });
    child.on("exit", () => reject(new Error("the release server ended before it was ready")));
  });
  const probe = createServer();
  await new Promise((resolve) => probe.listen(0, "127.0.0.1", resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return {
    base: `https://127.0.0.1:${port}/s/ok`,
    ca: ready.ca,
    open: () =>
      new Promise((resolve) => {
        const gate = createServer((socket) => {
          const upstream = connect(ready.port, "127.0.0.1");
          socket.pipe(upstream).pipe(socket);
          socket.on("error", () => upstream.destroy());
          upstream.on("error", () => socket.destroy());
        });
        stops.push(() => gate.close());
        gate.listen(port, "127.0.0.1", resolve);
      }),
  };
}

test("with the publisher down the start-up ends on the setup error; its retry once it answers installs the tools", async () => {
  const release = await releaseServerBehindGate();
  // The installed copy keeps its sign-in here: signed out until its login runs.
  const authFile = join(mkdtempSync(join(tmpdir(), "quill-claude-auth-")), "state");
  const { page } = await launch(
    prepare(
      { theme: "light" },
      { QUILL_TEST_RELEASE_BASE: release.base, QUILL_TEST_RELEASE_CA: release.ca, FAKE_CLAUDE_AUTH_FILE: authFile },
    ),
    { tools: false },
  );
  await waitFor(page, "return !!document.querySelector('[data-testid=setup-error]')", 1200);
  assert.equal(
    await page.execute("return document.querySelector('[data-testid=setup-error]').textContent"),
    "⚠ AI との連携の準備に失敗しました。ネットワークを確認して再試行してください。",
  );
  writeFileSync(join(screenshotDir, "window-setup-error-light.png"), await page.screenshot());

  await release.open();
  await page.click("[data-testid=setup-retry]");
  await waitFor(page, "return !!document.querySelector('[data-testid=nav-home]')", 2400);
  await openAiSettings(page);
  // The copy installed from the publisher is the one the card reports; it offers the sign-in.
  await waitFor(page, "return !!document.querySelector('[data-testid=cli-in-use-claude]')", 1200);
  assert.match(await page.execute("return document.querySelector('[data-testid=cli-in-use-claude]').textContent"), /2\.1\.3/);
  const loginButton = "return document.querySelector('[data-testid=cli-login-claude]')?.textContent";
  await waitFor(page, `${loginButton} === 'Claude にサインイン'`, 1200);
  writeFileSync(join(screenshotDir, "window-settings-ai-light.png"), await page.screenshot());

  await page.click("[data-testid=cli-login-claude]");
  await waitFor(page, `${loginButton} === 'サインインし直す'`, 1200);
  assert.equal(readFileSync(authFile, "utf8"), "logged_in");
});
