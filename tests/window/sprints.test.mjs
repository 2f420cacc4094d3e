// The learning cycle, badges and the AI conversation in the real window, with the stand-in Claude
// answering. One launch plans a sprint, leaves its screen and finds the same sprint on coming back,
// checks it twice for one lot of XP, looks back with the AI, then holds a role-play turn and asks
// for its feedback; the window's web view offers no speech recognition, so the composer says so.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, test } from "node:test";
import { dataFolderName, openSession, startDriver, waitFor } from "./webdriver.mjs";

const binary = process.env.QUILL_AUTOMATION_BINARY;
const screenshotDir = process.env.QUILL_SCREENSHOT_DIR ?? ".";
const patiently = 600;
const shown = (testId) => `return !!document.querySelector('[data-testid="${testId}"]')`;
const text = (testId) => `return document.querySelector('[data-testid="${testId}"]')?.textContent || ''`;
const enabled = (testId) => `return !!document.querySelector('[data-testid="${testId}"]:not([disabled])')`;
const containing = (testId, part) => `${text(testId).replace("return ", "return (")}).includes(${JSON.stringify(part)})`;

// The feedback prompt quotes the talk, so its pair comes before the role-play's.
const replies = [
  ["あなたは英会話の講師です", "## 良かった点\n- 注文が丁寧でした\n## 次に使えるフレーズ\n- Could I get ...?"],
  ["ふりかえり (KPT)", JSON.stringify({ keep: "毎日ドリルを続けた", problem: "時制の取りこぼし", try: "次は時制を弱点ドリルで" })],
  ["Now start the conversation", "Hi there! What can I get for you today?"],
  ["Learner: ", "Sure, one latte coming up.\n💡 “I want latte” より “Could I get a latte?” が自然です"],
];

const now = new Date();
const day = now.toISOString().slice(0, 10);
const cycle = (sprintIndex, goal) => ({
  sprintIndex,
  focusPart: 5,
  goal,
  tasks: [
    { label: "時制ドリルを 3 回", points: 3 },
    { label: "間違えた問題を復習", points: 2 },
  ],
});
const curriculum = {
  id: "seedcurric",
  ts: new Date(now.getTime() - 3_600_000).toISOString().replace(/\.\d+Z$/, "Z"),
  context: "curriculum",
  type: "curriculum_generated",
  taskId: null,
  sessionId: null,
  payload: {
    curriculumId: "cur-window",
    examId: "toeic-lr",
    targetScore: 730,
    sprintCount: 2,
    focusParts: [5],
    sprints: [cycle(1, "時制を固める"), cycle(2, "語彙を広げる")],
  },
};

let running = null;
after(async () => {
  if (!running) return;
  await running.page.close();
  running.driver.stop();
});

function recordOf(home) {
  const audit = join(home, "data", dataFolderName, ".quill", "audit");
  if (!existsSync(audit)) return [];
  return readdirSync(audit)
    .filter((name) => name.endsWith(".jsonl"))
    .flatMap((name) => readFileSync(join(audit, name), "utf8").trim().split("\n"))
    .filter(Boolean)
    .map((line) => JSON.parse(line));
}

test("a sprint outlives leaving its screen and counts its check once; a role-play turn and its feedback", async () => {
  const driver = await startDriver((home) => {
    const quill = join(home, "data", dataFolderName, ".quill");
    mkdirSync(join(quill, "audit"), { recursive: true });
    writeFileSync(join(quill, "preferences.json"), JSON.stringify({ personaPicked: true, theme: "dark" }));
    writeFileSync(join(quill, "audit", `${curriculum.ts.slice(0, 10)}.jsonl`), `${JSON.stringify(curriculum)}\n`);
    writeFileSync(join(home, "replies.json"), JSON.stringify(replies));
    return { FAKE_CLAUDE_REPLIES: join(home, "replies.json"), FAKE_CLAUDE_RECORD: join(home, "claude-calls.jsonl") };
  });
  const page = await openSession(driver, binary);
  running = { driver, page };

  await waitFor(page, shown("nav-sprint"), patiently);
  await page.click("[data-testid=nav-sprint]");
  await waitFor(page, enabled("sprint-plan"), patiently);
  await page.click("[data-testid=sprint-plan]");
  await waitFor(page, containing("sprint-current", "学習サイクル 1 / 2：時制を固める"), patiently);
  await page.click("[data-testid=sprint-task-0]");
  await waitFor(page, containing("sprint-task-0", "完了 ✅"), patiently);

  await page.click("[data-testid=nav-home]");
  await waitFor(page, shown("home"), patiently);
  await page.click("[data-testid=nav-sprint]");
  await waitFor(page, containing("sprint-current", "学習サイクル 1 / 2：時制を固める"), patiently);
  assert.equal(await page.execute(enabled("sprint-plan")), false);
  assert.match(await page.execute(text("sprint-task-0")), /完了 ✅/);

  for (let check = 0; check < 2; check += 1) {
    await waitFor(page, enabled("sprint-review"), patiently);
    await page.click("[data-testid=sprint-review]");
    await waitFor(page, shown("sprint-review-result"), patiently);
    await waitFor(page, containing("sprint-xp", "XP 13"), patiently);
  }
  for (let attempt = 0; recordOf(driver.home).filter((event) => event.type === "sprint_reviewed").length < 2; attempt += 1) {
    assert.ok(attempt < patiently, "the second check was never recorded");
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.match(await page.execute(text("sprint-xp")), /XP 13(?!\d)/);

  await waitFor(page, enabled("sprint-retro"), patiently);
  await page.click("[data-testid=sprint-retro]");
  await waitFor(page, containing("sprint-kpt", "次は時制を弱点ドリルで"), patiently);
  writeFileSync(join(screenshotDir, "window-sprint-dark.png"), await page.screenshot());
  const record = recordOf(driver.home);
  assert.equal(record.filter((event) => event.type === "sprint_planned").length, 1);
  assert.deepEqual(
    record.filter((event) => event.type === "curriculum_revised").map((event) => event.payload.reason),
    ["次は時制を弱点ドリルで"],
  );

  await page.click("[data-testid=nav-badges]");
  await waitFor(page, containing("badges-xp", "XP 13"), patiently);
  assert.equal(
    await page.execute("return document.querySelector('[data-testid=badge-first-round]').getAttribute('data-earned')"),
    "true",
  );
  writeFileSync(join(screenshotDir, "window-badges-dark.png"), await page.screenshot());

  await page.click("[data-testid=nav-conversation]");
  await waitFor(page, enabled("conv-scenario-cafe"), patiently);
  await page.click("[data-testid=conv-scenario-cafe]");
  await waitFor(page, containing("conv-thread", "What can I get for you today?"), patiently);
  assert.equal(await page.execute(shown("conv-input-mic")), false);
  assert.match(await page.execute(text("conv-input-mic-unavailable")), /音声入力を使えません/);
  await page.type("[data-testid=conv-input]", "I want latte\uE007");
  await waitFor(page, containing("conv-thread", "Could I get a latte?"), patiently);
  await waitFor(page, enabled("conv-summary"), patiently);
  await page.click("[data-testid=conv-summary]");
  await waitFor(page, containing("conv-summary-box", "注文が丁寧でした"), patiently);
  await page.execute("document.querySelector('[data-testid=conv-summary-box]').scrollIntoView({ block: 'end' })");
  await waitFor(page, "return new Promise((done) => requestAnimationFrame(() => done(true)))", 1);
  writeFileSync(join(screenshotDir, "window-conversation-dark.png"), await page.screenshot());

  const talk = recordOf(driver.home).filter((event) => event.type === "conversation_message" && event.payload.scenarioId === "cafe");
  assert.deepEqual(
    talk.map((event) => [event.payload.role, event.payload.text.split("\n")[0]]),
    [
      ["assistant", "Hi there! What can I get for you today?"],
      ["user", "I want latte"],
      ["assistant", "Sure, one latte coming up."],
    ],
  );
  const prompts = readFileSync(join(driver.home, "claude-calls.jsonl"), "utf8")
    .trim()
    .split("\n")
    .map((line) => JSON.parse(line))
    .filter((call) => "stdin" in call)
    .map((call) => call.stdin);
  assert.match(prompts.at(-1), /Learner: I want latte/);
});
