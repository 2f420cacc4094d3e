// The placement test in the real application: on a fresh data root it is taken to the end with
// the built-in items, its result is shown and recorded in the study record, and home shows the
// level it found. Start-up has meanwhile seeded the built-in reading pools into the pool database.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { startCloudBackend } from "../../stand-ins/cloud-backend/server.mjs";
import { openSession, startDriver, waitFor } from "./webdriver.mjs";

const binary = process.env.QUILL_AUTOMATION_BINARY;
const screenshotDir = process.env.QUILL_SCREENSHOT_DIR ?? ".";
const running = [];
const cleanups = [];

after(async () => {
  for (const { driver, page } of running) {
    await page.close();
    driver.stop();
  }
  for (const cleanup of cleanups) await cleanup();
});

const shown = (testId) => `return !!document.querySelector('[data-testid="${testId}"]')`;
// At least 30 seconds for anything the page does, however busy the machine.
const patiently = 600;

// One step of the test: answer the shown item (the first choice, or "don't know" every third
// time) and go on, or continue past a halfway screen. Answers what the screen showed.
const stepScript = `
  const [answered] = arguments;
  const get = (id) => document.querySelector('[data-testid="' + id + '"]');
  if (get("diagnostic-score")) return "result";
  if (get("placement-continue")) { get("placement-continue").click(); return "halfway"; }
  if (get("placement-next")) { get("placement-next").click(); return "next"; }
  const choice = (answered + 1) % 3 === 0 ? get("placement-unknown") : get("placement-choice-A");
  if (!choice) return "waiting";
  choice.click();
  return "answered";`;

test("a placement test on a fresh data root is recorded and places the learner on home", async () => {
  const driver = await startDriver();
  const page = await openSession(driver, binary);
  running.push({ driver, page });
  await waitFor(page, shown("home-placement"), patiently);
  await page.click("[data-testid=nav-diagnostic]");
  await waitFor(page, shown("diagnostic-generate"), patiently);
  await page.click("[data-testid=diagnostic-generate]");
  await waitFor(page, shown("placement-card"), patiently);

  let answered = 0;
  const giveUpAt = Date.now() + 180_000;
  while (Date.now() < giveUpAt) {
    const seen = await page.execute(stepScript, [answered]);
    if (seen === "result") break;
    if (seen === "answered") answered += 1;
    if (seen === "waiting") await new Promise((resolve) => setTimeout(resolve, 50));
  }
  await waitFor(page, shown("diagnostic-score"), patiently);
  assert.ok(answered >= 8 && answered <= 20, `answered ${answered}`);
  writeFileSync(join(screenshotDir, "window-placement-result.png"), await page.screenshot());

  const audit = join(driver.dataHome, "com.quillmere.vale", ".quill", "audit");
  const records = await waitForRecord(audit, "placement_completed");
  assert.equal(records.filter((record) => record.type === "placement_item_answered").length, answered);
  const completed = records.find((record) => record.type === "placement_completed");
  assert.equal(completed.payload.answeredCount, answered);
  assert.ok(records.some((record) => record.type === "study_answers_recorded" && record.payload.surface === "diagnostic"));

  await page.click("[data-testid=nav-home]");
  const cefr = await waitFor(page, "return document.querySelector('[data-testid=home-level-cefr]')?.textContent", patiently);
  assert.equal(cefr, completed.payload.cefr);
  assert.ok(existsSync(join(driver.dataHome, "com.quillmere.vale", ".quill", "content-bank.sqlite")));
});

// The study record's lines once the one of `type` is there (the finish appends without waiting on the screen).
async function waitForRecord(audit, type) {
  for (let attempt = 0; attempt < 600; attempt += 1) {
    const records = existsSync(audit)
      ? readdirSync(audit).flatMap((name) =>
          readFileSync(join(audit, name), "utf8")
            .trim()
            .split("\n")
            .map((line) => JSON.parse(line)),
        )
      : [];
    if (records.some((record) => record.type === type)) return records;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`no ${type} in the study record`);
}

// The window's speech, taken down as it is spoken: the test machine has no voices.
const speechStandIn = `
  window.__spoken = [];
  const speech = {
    getVoices: () => [],
    speak: (utterance) => { window.__spoken.push(utterance.text); setTimeout(() => utterance.onend && utterance.onend(), 50); },
    cancel: () => {},
    addEventListener() {},
    removeEventListener() {},
  };
  Object.defineProperty(window, "speechSynthesis", { configurable: true, get: () => speech });
  if (typeof SpeechSynthesisUtterance === "undefined") {
    window.SpeechSynthesisUtterance = class { constructor(text) { this.text = text; } };
  }`;

test("a listening item whose audio is missing on the storage stand-in is read aloud with the notice", async () => {
  // The storage holds no audio at all, so every built-in recording answers "not found".
  const audioDir = mkdtempSync(join(tmpdir(), "quill-no-audio-"));
  const backend = await startCloudBackend({ audioDir });
  cleanups.push(async () => {
    await backend.stop();
    rmSync(audioDir, { recursive: true, force: true });
  });
  const settings = { cloudBackendUrl: backend.url, cloudBackendKey: backend.publishableKey };
  const driver = await startDriver(() => ({
    QUILL_TEST_PAGE_SCRIPT: `window.__quillServiceSettings = ${JSON.stringify(settings)};${speechStandIn}`,
  }));
  const page = await openSession(driver, binary);
  running.push({ driver, page });
  await waitFor(page, shown("home-placement"), patiently);
  await page.click("[data-testid=nav-diagnostic]");
  await waitFor(page, shown("diagnostic-generate"), patiently);
  await page.click("[data-testid=diagnostic-generate]");

  // The first items of a sitting are vocabulary and grammar; listening follows within four.
  for (let item = 0; item < 4; item += 1) {
    await waitFor(page, shown("placement-card"), patiently);
    if (await page.execute(shown("placement-play"))) break;
    await page.click("[data-testid=placement-unknown]");
    await waitFor(page, shown("placement-next"), patiently);
    await page.click("[data-testid=placement-next]");
  }
  await waitFor(page, shown("placement-play"), patiently);
  await page.click("[data-testid=placement-play-play]");
  const notice = await waitFor(
    page,
    "return document.querySelector('[data-testid=placement-play-notice]')?.textContent || null",
    patiently,
  );
  assert.equal(notice, "AI 音声を再生できなかったので、端末の読み上げで流します。");
  const spoken = await waitFor(page, "return window.__spoken[0] ?? null", patiently);
  assert.ok(spoken.length > 10, spoken);
  writeFileSync(join(screenshotDir, "window-placement-read-aloud.png"), await page.screenshot());
});
