// Practice, goals and the exam debrief in the real application, signed in against the cloud-backend
// and web-service stand-ins with the stand-in Claude answering as the tutor. One launch answers the
// daily set and a quick question and finds them on the progress and review screens, shows every
// practice screen, sets a goal with the tutor's advice, has a plan made and a result recorded in the
// debrief room, and finds those on home and progress. A second launch in Korean finds the downloaded
// questions pruned from the pool database.
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import { startCloudBackend } from "../../stand-ins/cloud-backend/server.mjs";
import { startWebService } from "../../stand-ins/web-service/server.mjs";
import { dataFolderName, openSession, startDriver, waitFor } from "./webdriver.mjs";

const binary = process.env.QUILL_AUTOMATION_BINARY;
const screenshotDir = process.env.QUILL_SCREENSHOT_DIR ?? ".";
const webRoot = fileURLToPath(new URL("../../web/", import.meta.url));
const { chromium } = createRequire(join(webRoot, "package.json"))("playwright-core");
const appOrigin = "vale://localhost";
// Downloaded questions copy the built-in ones; their ids carry this mark so the two stay apart.
const downloaded = "dl-";

let backend;
let service;
let browser;
const running = [];

// At least 30 seconds for anything the page does, however busy the machine.
const patiently = 600;
const shown = (testId) => `return !!document.querySelector('[data-testid="${testId}"]')`;
const text = (testId) => `return document.querySelector('[data-testid="${testId}"]')?.textContent || null`;
const enabled = (testId) => `return !!document.querySelector('[data-testid="${testId}"]:not([disabled])')`;

// The tutor's answers by request: goal advice, the plan, and a debrief turn that carries the result.
const replies = [
  [
    "目標設定について相談",
    JSON.stringify({
      advice: "12 週なら十分に届きます。",
      suggestedTargetScore: 700,
      suggestedWeeks: 12,
    }),
  ],
  [
    "学習設計者",
    JSON.stringify({
      examId: "toeic-lr",
      targetScore: 560,
      sprintCount: 1,
      focusParts: [5],
      sprints: [
        {
          sprintIndex: 1,
          focusPart: 5,
          goal: "前置詞の正答率を 80% に上げる",
          tasks: [
            {
              label: "前置詞ドリルを 3 回",
              why: "前置詞が弱いため",
              points: 3,
            },
          ],
        },
      ],
    }),
  ],
  [
    "ふり返りを",
    JSON.stringify({
      reply: "おつかれさまでした！ 目標に届きましたね。",
      result: {
        taken: true,
        kind: "official",
        score: 700,
        takenOn: "2026-11-22",
        note: "手応えあり",
      },
    }),
  ],
];

function freePort() {
  return new Promise((resolve) => {
    const probe = createServer().listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

const appData = (home) => join(home, "data", dataFolderName, ".quill");

// The first start: the tutor chosen, the system opener logging the addresses it is asked to open,
// and the stand-in Claude's answers.
function prepareFirstStart(home, settings) {
  mkdirSync(appData(home), { recursive: true });
  writeFileSync(join(appData(home), "preferences.json"), JSON.stringify({ persona: "clio", personaPicked: true }));
  const bin = join(home, "bin");
  mkdirSync(bin);
  writeFileSync(join(bin, "xdg-open"), `#!/bin/sh\necho "$1" >> '${join(home, "opened.log")}'\n`);
  chmodSync(join(bin, "xdg-open"), 0o755);
  writeFileSync(join(home, "claude-replies.json"), JSON.stringify(replies));
  return {
    PATH: `${bin}:${process.env.PATH}`,
    FAKE_CLAUDE_REPLIES: join(home, "claude-replies.json"),
    QUILL_TEST_PAGE_SCRIPT: `window.__quillServiceSettings = ${JSON.stringify(settings)};`,
  };
}

async function openedAddress(home) {
  const log = join(home, "opened.log");
  for (let attempt = 0; attempt < patiently; attempt += 1) {
    if (existsSync(log)) {
      const line = readFileSync(log, "utf8").trim().split("\n")[0];
      if (line) return line;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error("the sign-in address was never opened");
}

// The study record's complete lines (a line being written is left for the next look).
function studyRecord(home) {
  const audit = join(appData(home), "audit");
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

// The first record of `type` that `matches`, once the study record holds it (screens append without waiting).
async function recordOf(home, type, matches = () => true) {
  for (let attempt = 0; attempt < patiently; attempt += 1) {
    const found = studyRecord(home).find((record) => record.type === type && matches(record));
    if (found) return found;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`no ${type} in the study record`);
}

// A pool as the pool database gives it back, through the real command.
const poolScript = `
  const [part, done] = arguments;
  window.__QUILL_INTERNALS__.invoke("quill_pool_load", { examId: "toeic-lr", part }).then(
    (json) => done(JSON.parse(json)),
    (error) => done({ error: String(error) }));`;

async function screenshot(page, name) {
  writeFileSync(join(screenshotDir, `window-${name}.png`), await page.screenshot());
}

before(async () => {
  backend = await startCloudBackend({ allowedOrigins: [appOrigin] });
  service = await startWebService({
    allowedOrigins: [appOrigin],
    cloudBackend: backend,
    bankIdPrefix: downloaded,
  });
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
  });
});

after(async () => {
  for (const { driver, page } of running) {
    await page.close();
    driver.stop();
  }
  await browser?.close();
  await service?.stop();
  await backend?.stop();
});

async function launch(prepareHome, options) {
  const driver = await startDriver(prepareHome, options);
  const page = await openSession(driver, binary);
  running.push({ driver, page });
  return { driver, page };
}

test("practice, goal, plan and debrief are recorded and shown; a language change prunes the downloaded questions", async () => {
  const settings = {
    cloudBackendUrl: backend.url,
    cloudBackendKey: backend.publishableKey,
    webServiceOrigin: service.url,
    signInPort: await freePort(),
  };
  const { driver, page } = await launch((home) => prepareFirstStart(home, settings));
  const { home } = driver;

  // Signing in from the daily screen.
  await waitFor(page, shown("nav-daily"), patiently);
  await page.click("[data-testid=nav-daily]");
  await waitFor(page, enabled("daily-signin-button"), patiently);
  await page.click("[data-testid=daily-signin-button]");
  const tab = await browser.newPage();
  await tab.goto(await openedAddress(home));
  await tab.getByTestId("provider-email").fill("practice@example.com");
  await tab.getByTestId("provider-allow").click();
  await tab.getByText("サインインが完了しました").waitFor();
  await tab.close();

  // The daily set, answered to the end: the first reading question wrongly, the others rightly.
  await waitFor(
    page,
    "return !!document.querySelector('[data-testid=daily-questions], [data-testid=daily-diagnostic-invite]')",
    patiently,
  );
  if (await page.execute(shown("daily-diagnostic-invite"))) await page.click("[data-testid=daily-try]");
  await waitFor(page, shown("daily-questions"), patiently);
  const daily = JSON.parse(readFileSync(join(appData(home), "daily", "latest.json"), "utf8"));
  const missed = daily.items.find((item) => item.kind === "reading").question;
  for (const { question } of daily.items) {
    const key =
      question === missed ? question.choices.find((choice) => choice.key !== question.answer).key : question.answer;
    await page.click(`[data-testid="daily-choice-${question.id}-${key}"]`);
  }
  await page.click("[data-testid=daily-grade]");
  await waitFor(page, shown("daily-result"), patiently);
  await page.execute("document.querySelector('[data-testid=daily-result]').scrollIntoView()");
  assert.match(
    await page.execute(text("daily-result")),
    new RegExp(`${daily.items.length - 1}/${daily.items.length} 正解`),
  );
  await screenshot(page, "practice-daily");
  const dailyGraded = await recordOf(home, "study_test_graded", (record) => record.payload.testId.startsWith("daily-"));
  assert.equal(dailyGraded.payload.testId, `daily-${daily.date}`);

  // The bank run after the sign-in brings the downloaded questions into the pool database.
  await recordOf(home, "study_orb_content_synced", (record) => record.payload.part === 5);
  let pool;
  for (let attempt = 0; attempt < patiently; attempt += 1) {
    pool = await page.executeAsync(poolScript, [5]);
    if (pool.questions?.some((question) => question.id.startsWith(downloaded))) break;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.ok(
    pool.questions?.some((question) => question.id.startsWith(downloaded)),
    "no downloaded question reached the pool of part 5",
  );

  // One quick question.
  await page.click("[data-testid=nav-quick]");
  await waitFor(page, shown("quick-card"), patiently);
  await page.click("[data-testid^=quick-choice-]");
  await page.click("[data-testid=quick-grade]");
  await waitFor(page, shown("quick-result"), patiently);
  await screenshot(page, "practice-quick");

  // Progress counts both, and review holds the question missed in the daily set.
  await page.click("[data-testid=nav-progress]");
  const answered = await waitFor(page, text("progress-questions"), patiently);
  assert.equal(answered, `${daily.items.length + 1} 問`);
  await page.click("[data-testid=nav-review]");
  await waitFor(page, shown("review-questions"), patiently);
  const reviewed = await page.execute(
    `return document.querySelector('[data-testid=review-questions]').textContent.includes(arguments[0])`,
    [missed.stem.slice(0, 30)],
  );
  assert.ok(reviewed, "the missed daily question is not in review");
  await screenshot(page, "practice-review");

  // The other practice screens.
  await page.click("[data-testid=nav-study]");
  await page.click("[data-testid=study-generate]");
  await waitFor(page, shown("study-questions"), patiently);
  await screenshot(page, "practice-study");
  await recordOf(home, "study_orb_content_synced", (record) => record.payload.part === 3);
  await page.click("[data-testid=nav-listening]");
  await page.click("[data-testid=listening-part-3]");
  await page.click("[data-testid=listening-generate]");
  await waitFor(page, shown("listening-questions"), patiently);
  assert.match(await page.execute(text("listening-status")), /ダウンロード問題/);
  await screenshot(page, "practice-listening");
  await page.click("[data-testid=nav-weakness]");
  await waitFor(page, shown("weakness-top"), patiently);
  await screenshot(page, "practice-weakness");

  // A goal talked over with the tutor and set.
  await page.click("[data-testid=nav-goal]");
  await waitFor(page, enabled("goal-consult"), patiently);
  await page.click("[data-testid=goal-consult]");
  await waitFor(
    page,
    "return document.querySelector('[data-testid=goal-advice]')?.textContent.includes('推奨: 700 点 / 12 週')",
    patiently,
  );
  await page.click("[data-testid=goal-set]");
  assert.match(await waitFor(page, text("goal-set-msg"), patiently), /目標を設定しました: 560 点/);
  await screenshot(page, "goal");

  // A plan from the tutor.
  await page.click("[data-testid=nav-curriculum]");
  await waitFor(page, enabled("curriculum-generate"), patiently);
  await page.click("[data-testid=curriculum-generate]");
  await waitFor(
    page,
    "return document.querySelector('[data-testid=curriculum-plan]')?.textContent.includes('前置詞の正答率を 80% に上げる')",
    patiently,
  );
  assert.equal(await page.execute(text("curriculum-status")), "完了");
  await screenshot(page, "curriculum");

  // The debrief room records the result the tutor returned.
  await page.click("[data-testid=nav-debrief]");
  await waitFor(
    page,
    "return !!document.querySelector('[data-testid=debrief-composer] textarea:not([disabled])')",
    patiently,
  );
  await page.type("[data-testid=debrief-composer] textarea", "I took the official test and got 700.\uE007");
  await waitFor(page, shown("debrief-captured"), patiently);
  assert.equal(
    await page.execute("return document.querySelector('[data-testid=debrief-captured]').dataset.outcome"),
    "achieved",
  );
  const reported = await recordOf(home, "exam_result_reported");
  assert.deepEqual(reported.payload, {
    taken: true,
    kind: "official",
    score: 700,
    takenOn: "2026-11-22",
    note: "手応えあり",
  });
  await screenshot(page, "debrief");

  // Home opens the steps the goal and the plan unlock; progress lists the reported result.
  await page.click("[data-testid=nav-home]");
  await waitFor(page, shown("home-more-toggle"), patiently);
  await page.click("[data-testid=home-more-toggle]");
  for (const step of [4, 5])
    assert.equal(
      await waitFor(
        page,
        `return document.querySelector('[data-testid=home-step-${step}]')?.getAttribute('aria-disabled')`,
        patiently,
      ),
      "false",
    );
  await screenshot(page, "practice-home");
  await page.click("[data-testid=nav-progress]");
  assert.match(await waitFor(page, text("progress-reported-item"), patiently), /700/);
  await screenshot(page, "practice-progress");
  for (const type of ["goal_advice_generated", "goal_set", "curriculum_generated", "study_answers_recorded"])
    assert.ok(
      studyRecord(home).some((record) => record.type === type),
      type,
    );

  // A second start in Korean with the web service gone: the banks fetched in Japanese are pruned
  // from the pool database and cannot come back, while the built-in questions stay.
  await page.close();
  driver.stop();
  running.length = 0;
  await service.stop();
  service = null;
  const preferences = JSON.parse(readFileSync(join(appData(home), "preferences.json"), "utf8"));
  writeFileSync(join(appData(home), "preferences.json"), JSON.stringify({ ...preferences, locale: "ko" }));
  const second = await launch(
    () => ({
      QUILL_TEST_PAGE_SCRIPT: `window.__quillServiceSettings = ${JSON.stringify(settings)};`,
    }),
    { home },
  );
  const pruned = await recordOf(home, "study_orb_content_pruned");
  for (const part of [3, 5]) assert.ok(pruned.payload.parts.includes(part), JSON.stringify(pruned.payload));
  await waitFor(second.page, "return !!window.__QUILL_INTERNALS__", patiently);
  const left = await second.page.executeAsync(poolScript, [5]);
  assert.deepEqual(
    left.questions.filter((question) => question.id.startsWith(downloaded)).map((question) => question.id),
    [],
  );
  assert.ok(left.questions.length > 0, "the built-in questions of part 5 went too");
  for (const part of [3, 5]) {
    const bank = JSON.parse(readFileSync(join(appData(home), "orb-bank", `toeic-lr-part${part}.json`), "utf8"));
    assert.deepEqual([bank.ids, bank.listening], [[], []]);
  }
});
