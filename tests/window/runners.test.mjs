// An AI turn in the real application: the page calls claude_exec against the stand-in
// `claude` and receives its streamed progress and then its reply.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import { openSession, startDriver, waitFor } from "./webdriver.mjs";

const binary = process.env.QUILL_AUTOMATION_BINARY;
const fakeTools = fileURLToPath(new URL("../../stand-ins/tools", import.meta.url));

let driver;
let page;

// Calls a command with a progress channel and settles as {ok, value, messages}; the
// messages that follow the answer on the page's queue are waited for briefly.
const turnScript = `
  const [cmd, args, done] = arguments;
  const internals = window.__QUILL_INTERNALS__;
  const messages = [];
  const channel = internals.openChannel((message) => messages.push(message));
  const settle = (ok, value) => {
    const started = Date.now();
    const check = () => {
      if (messages.some((m) => m.includes("仕上げ中")) || Date.now() - started > 5000) done({ ok, value, messages });
      else setTimeout(check, 20);
    };
    check();
  };
  internals.invoke(cmd, { ...args, onProgress: { __quillChannel: channel } }).then(
    (value) => settle(true, value),
    (error) => settle(false, error));`;

before(async () => {
  driver = await startDriver((home) => ({
    QUILL_TEST_TOOLS_DIR: fakeTools,
    FAKE_CLAUDE_REPLY: "Part 5 tests grammar and vocabulary.",
    FAKE_CLAUDE_SESSION: "7d1e-42",
    FAKE_CLAUDE_TOOL: "WebSearch",
    FAKE_CLAUDE_RECORD: join(home, "claude-calls.jsonl"),
  }));
  page = await openSession(driver, binary);
  await waitFor(page, "return document.readyState === 'complete' && !!window.__QUILL_INTERNALS__");
});

after(async () => {
  await page?.close();
  driver?.stop();
});

test("a Claude turn streams its stages, tool and text to the page, then answers the reply", async () => {
  const answer = await page.executeAsync(turnScript, [
    "claude_exec",
    { prompt: "What does part 5 test?", allowedTools: [], model: "sonnet" },
  ]);
  assert.equal(answer.ok, true, JSON.stringify(answer.value));
  assert.deepEqual(answer.value, { text: "Part 5 tests grammar and vocabulary.", sessionId: "7d1e-42" });

  const progress = answer.messages.map((message) => JSON.parse(message));
  assert.deepEqual(progress.slice(0, 3), [
    { kind: "stage", label: "準備中" },
    { kind: "stage", label: "生成中" },
    { kind: "tool", name: "WebSearch" },
  ]);
  assert.deepEqual(progress.at(-1), { kind: "stage", label: "仕上げ中" });
  const streamed = progress.filter((message) => message.kind === "delta").map((message) => message.text).join("");
  assert.equal(streamed, "Part 5 tests grammar and vocabulary.");

  const [call] = recordedTurns();
  assert.equal(call.stdin, "What does part 5 test?");
  assert.equal(call.cwd, join(driver.dataHome, "com.quillmere.vale"));
  assert.deepEqual(call.argv.slice(5), ["--model", "sonnet", "--tools", "", "--strict-mcp-config"]);
});

// The start-up's own sign-in and version queries of the tool land in the same record;
// a turn is the call that was handed a prompt.
function recordedTurns() {
  const calls = readFileSync(join(driver.home, "claude-calls.jsonl"), "utf8").trim().split("\n");
  return calls.map((line) => JSON.parse(line)).filter((call) => "stdin" in call);
}

test("a refused option is the command's error and starts nothing", async () => {
  const answer = await page.executeAsync(turnScript, ["claude_exec", { prompt: "x", allowedTools: ["Bash"] }]);
  assert.equal(answer.ok, false);
  assert.equal(answer.value, "claude_exec: 使えない道具です: Bash");
  assert.equal(recordedTurns().length, 1);
});
