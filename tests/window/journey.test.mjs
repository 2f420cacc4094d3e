// A new learner's way through the real window, in a build without the service settings and with
// neither AI signed in: a placement test that misses every listening item, the basic curriculum
// it leads to, a learning cycle, and the study drill, which starts questions of a reading focus
// part and points to the listening screen for the listening ones. Listening part 1, which only
// downloads could fill, says why it is empty; the daily set's sign-in is disabled with its
// reason. Each screen touched on the way is taken in both themes.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, test } from "node:test";
import { dataFolderName, openSession, startDriver, waitFor } from "./webdriver.mjs";

const binary = process.env.QUILL_AUTOMATION_BINARY;
const screenshotDir = process.env.QUILL_SCREENSHOT_DIR ?? ".";
// At least 30 seconds for anything the page does, however busy the machine.
const patiently = 600;
const shown = (testId) => `return !!document.querySelector('[data-testid="${testId}"]')`;
const text = (testId) => `return document.querySelector('[data-testid="${testId}"]')?.textContent || null`;
const enabled = (testId) => `return !!document.querySelector('[data-testid="${testId}"]:not([disabled])')`;

let running = null;
after(async () => {
  if (!running) return;
  await running.page.close();
  running.driver.stop();
});

function studyRecord(home) {
  const audit = join(home, "data", dataFolderName, ".quill", "audit");
  if (!existsSync(audit)) return [];
  return readdirSync(audit).flatMap((name) =>
    readFileSync(join(audit, name), "utf8")
      .split("\n")
      .flatMap((line) => {
        try {
          return [JSON.parse(line)];
        } catch {
          return [];
        }
      }),
  );
}

async function recordOf(home, type) {
  for (let attempt = 0; attempt < patiently; attempt += 1) {
    const found = studyRecord(home).findLast((record) => record.type === type);
    if (found) return found;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`no ${type} in the study record`);
}

// The screen as it stands, once in each theme; the learner's own theme comes back afterwards.
async function shoot(page, name) {
  for (const theme of ["light", "dark"]) {
    await page.execute(`document.documentElement.dataset.theme = "${theme}"`);
    await waitFor(page, "return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))", 1);
    writeFileSync(join(screenshotDir, `window-journey-${name}-${theme}.png`), await page.screenshot());
  }
  await page.execute(`document.documentElement.dataset.theme = "light"`);
}

// One step of the placement test: every listening item is answered "don't know", every other
// one with its first choice. Answers what the screen showed.
const placementStep = `
  const get = (id) => document.querySelector('[data-testid="' + id + '"]');
  if (get("diagnostic-score")) return "result";
  if (get("placement-continue")) { get("placement-continue").click(); return "halfway"; }
  if (get("placement-next")) { get("placement-next").click(); return "next"; }
  const choice = get("placement-play") ? get("placement-unknown") : get("placement-choice-A");
  if (!choice) return "waiting";
  choice.click();
  return "answered";`;

// Every question of the screen answered with its first choice.
const answerAll = (prefix) => `
  const choices = document.querySelectorAll('[data-testid^="${prefix}-"][data-testid$="-A"]:not([disabled])');
  choices.forEach((choice) => choice.click());
  return choices.length;`;

test("a learner weak in listening is led from placement to questions, and no screen says what is not so", async () => {
  const driver = await startDriver((home) => {
    const quill = join(home, "data", dataFolderName, ".quill");
    mkdirSync(quill, { recursive: true });
    writeFileSync(join(quill, "preferences.json"), JSON.stringify({ personaPicked: true, theme: "light" }));
    return { FAKE_CLAUDE_AUTH: "logged_out", FAKE_CODEX_AUTH: "none" };
  });
  const page = await openSession(driver, binary);
  running = { driver, page };

  await waitFor(page, shown("home-placement"), patiently);
  await page.click("[data-testid=nav-diagnostic]");
  await waitFor(page, shown("diagnostic-generate"), patiently);
  await page.click("[data-testid=diagnostic-generate]");
  await waitFor(page, shown("placement-card"), patiently);
  const giveUpAt = Date.now() + 180_000;
  while (Date.now() < giveUpAt) {
    const seen = await page.execute(placementStep);
    if (seen === "result") break;
    if (seen === "waiting") await new Promise((resolve) => setTimeout(resolve, 50));
  }
  await waitFor(page, shown("diagnostic-score"), patiently);

  // No AI is signed in, so the basic curriculum is offered, with the way to the AI settings named
  // as the sidebar shows it.
  await page.click("[data-testid=nav-curriculum]");
  await waitFor(page, enabled("curriculum-generate-basic"), patiently);
  assert.match(await page.execute(text("gen-gate")), /左下の「ゲスト」→「設定」/);
  await page.click("[data-testid=curriculum-generate-basic]");
  await waitFor(page, shown("curriculum-plan"), patiently);
  await shoot(page, "curriculum");
  const { focusParts } = (await recordOf(driver.home, "curriculum_generated")).payload;
  const listeningFocus = focusParts.filter((part) => part <= 4);
  const readingFocus = focusParts.filter((part) => part >= 5);
  assert.ok(listeningFocus.length > 0 && readingFocus.length > 0, `focus parts ${focusParts}`);

  await page.click("[data-testid=nav-sprint]");
  await waitFor(page, enabled("sprint-plan"), patiently);
  await page.click("[data-testid=sprint-plan]");
  await waitFor(page, shown("sprint-current"), patiently);

  // The drill starts questions of the first reading focus part and sends the listening ones on.
  await page.click("[data-testid=nav-study]");
  await waitFor(page, enabled("study-generate"), patiently);
  await page.click("[data-testid=study-generate]");
  await waitFor(page, shown("study-questions"), patiently);
  assert.equal(await page.execute(shown("study-error")), false);
  assert.match(await page.execute(text("study")), new RegExp(`重点 Part ${readingFocus[0]}・5問`));
  assert.match(await page.execute(text("study-listening")), new RegExp(`重点の Part ${listeningFocus.join("・")} はリスニングです`));
  assert.equal(await page.execute(answerAll("study-choice")), 5);
  await shoot(page, "study");
  await page.click("[data-testid=study-grade]");
  await waitFor(page, shown("study-result"), patiently);

  // The graded drill is the cycle's doing; its goal of a listening part was not measured by it.
  await page.click("[data-testid=nav-sprint]");
  await waitFor(page, `${text("sprint-pdca").replace("return ", "return (")} || "").includes("✓ ② 実行")`, patiently);
  await page.click("[data-testid=sprint-progress]");
  await waitFor(page, shown("sprint-goal-unmeasured"), patiently);
  assert.match(await page.execute(text("sprint-goal")), /（現在 \d+%）/);
  await shoot(page, "sprint");

  // Listening opens on a part it has questions for; part 1 says why it has none here.
  await page.click("[data-testid=nav-listening]");
  await waitFor(page, enabled("listening-generate"), patiently);
  await waitFor(
    page,
    `return document.querySelector('[data-testid="listening-part-${Math.max(3, listeningFocus[0])}"]')?.getAttribute("aria-selected") === "true"`,
    patiently,
  );
  await page.click("[data-testid=listening-part-1]");
  await page.click("[data-testid=listening-generate]");
  await waitFor(page, shown("listening-error"), patiently);
  assert.equal(
    await page.execute(text("listening-error")),
    "Part 1 の問題は、このビルドでは使えません（ダウンロード問題を届けるサービスの設定がありません）。Part 3・4 で練習しましょう。",
  );
  await shoot(page, "listening-part1");

  await page.click("[data-testid=nav-daily]");
  await waitFor(page, shown("daily-signin"), patiently);
  assert.equal(await page.execute(enabled("daily-signin-button")), false);
  assert.equal(
    await page.execute(text("daily-signin-unavailable")),
    "このビルドにはサービスの設定がないため、サインインは使えません。",
  );
  await shoot(page, "daily-signin");

  // Where nothing can be drawn, practice cannot be started.
  await page.click("[data-testid=nav-weakness]");
  await waitFor(page, shown("weakness-top"), patiently);
  assert.equal(
    await page.execute(
      "return [...document.querySelectorAll('[data-testid^=weakness-skill-start-1-]')].every((button) => button.disabled)",
    ),
    true,
  );
  await shoot(page, "weakness");

  // The second quick question is a part 6 passage, asked blank by blank in one go.
  await page.click("[data-testid=nav-quick]");
  await waitFor(page, shown("quick-card"), patiently);
  await page.execute(answerAll("quick-choice"));
  await page.click("[data-testid=quick-grade]");
  await waitFor(page, shown("quick-next"), patiently);
  await page.click("[data-testid=quick-next]");
  await waitFor(page, `${text("quick-part").replace("return ", "return (")} || "").startsWith("Part 6")`, patiently);
  assert.equal(
    await page.execute("return document.querySelectorAll('[data-testid=quick-card] [data-blank]').length > 1"),
    true,
  );
  assert.doesNotMatch(await page.execute(text("quick-card")), /---|___/);
  await shoot(page, "quick-passage");

  await page.click("[data-testid=nav-training]");
  await waitFor(page, enabled("training-start"), patiently);
  await page.click("[data-testid=training-start]");
  await waitFor(page, shown("training-passage"), patiently);
  assert.match(await page.execute(text("training-passage")), /B1・(会話|職場の会話|ひとり語り|アナウンス)/);
  await shoot(page, "training");

  await page.click("[data-testid=nav-progress]");
  await waitFor(page, shown("progress-counting"), patiently);
  await shoot(page, "progress");
  await page.click("[data-testid=nav-history]");
  await waitFor(page, shown("history-diagnostics"), patiently);
  assert.match(await page.execute(text("history-diagnostics")), /「わからない」\d+ 問は数えていません/);
  await shoot(page, "history");
});
