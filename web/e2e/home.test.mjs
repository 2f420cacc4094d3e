import { test } from "node:test";
import assert from "node:assert/strict";
import { auditFiles, browserSession, choices, desktopMachine, saveScreenshot } from "./harness.mjs";

const day = (offset) => new Date(Date.now() + offset * 86_400_000).toISOString().slice(0, 10);
const at = (offset, time) => `${day(offset)}T${time}Z`;
let serial = 0;
const rec = (ts, context, type, payload) => ({
  id: `seed${String(serial++).padStart(6, "0")}`,
  ts,
  context,
  type,
  taskId: null,
  sessionId: null,
  payload,
});

const seededEvents = [
  rec(at(-6, "09:00:00"), "scoring", "diagnostic_graded", {
    diagnosticId: "d1",
    correctCount: 7,
    answeredCount: 12,
    partAccuracy: { 5: 0.75, 6: 0.5, 7: 0.5 },
  }),
  rec(at(-6, "09:00:00"), "scoring", "estimated_score_computed", {
    diagnosticId: "d1",
    examId: "toeic-lr",
    low: 480,
    high: 560,
    mid: 520,
    confidence: 0.5,
  }),
  rec(at(-6, "09:00:00"), "diagnostic", "diagnostic_result_recorded", {
    diagnosticId: "d1",
    examId: "toeic-lr",
    band: { low: 480, high: 560, mid: 520 },
    partAccuracy: { 5: 0.75, 6: 0.5, 7: 0.5 },
    correctCount: 7,
    answeredCount: 12,
    questions: [
      {
        part: 5,
        stem: "Ms. Ito has led the team ------- 2021.",
        choices: choices(["for", "since", "during", "until"]),
        answer: "B",
        userChoice: "A",
        correct: false,
        explanation: "現在完了 + since + 起点です。",
      },
      {
        part: 5,
        stem: "The invoice was ------- yesterday.",
        choices: choices(["send", "sending", "sent", "sends"]),
        answer: "C",
        userChoice: "C",
        correct: true,
        explanation: "受け身です。",
      },
    ],
  }),
  rec(at(-6, "09:00:01"), "diagnostic", "placement_completed", {
    placementId: "d1",
    examId: "toeic-lr",
    purpose: null,
    answeredCount: 12,
    correctCount: 7,
    theta: 0.1,
    se: 0.4,
    score: { low: 480, high: 560, mid: 520 },
    cefr: "A2",
    course: "starter",
    areas: {},
    focus: { area: "grammar", skill: "preposition" },
    stoppedEarly: false,
  }),
  rec(at(-5, "10:00:00"), "goal", "goal_set", { targetScore: 730, deadline: day(90) }),
  rec(at(-5, "10:05:00"), "curriculum", "curriculum_generated", {
    curriculumId: "c1",
    examId: "toeic-lr",
    targetScore: 730,
    sprintCount: 2,
    focusParts: [5, 7],
    sprints: [
      { focusPart: 5, goal: "前置詞と時制を固める", tasks: [{ label: "学習ドリル 20 問" }, { label: "復習" }] },
      { focusPart: 7, goal: "設問先読みで速く読む", tasks: [] },
    ],
  }),
  rec(at(-3, "08:00:00"), "scoring", "estimated_score_computed", {
    diagnosticId: "d2",
    examId: "toeic-lr",
    low: 540,
    high: 620,
    mid: 580,
    confidence: 0.6,
  }),
  rec(at(-3, "08:30:00"), "report", "exam_result_reported", {
    taken: true,
    kind: "mock",
    score: 595,
    takenOn: day(-4),
    note: "",
  }),
  rec(at(-2, "12:00:00"), "study", "study_test_graded", { testId: "s-5-a", correctCount: 8, questionCount: 10 }),
  rec(at(-2, "12:00:00"), "study", "study_answers_recorded", {
    surface: "study",
    answers: [0, 1, 2, 3].map((i) => ({
      questionId: `p${i}`,
      part: 5,
      skill: "preposition",
      band: 2,
      correct: i === 0,
    })),
  }),
  rec(at(-2, "12:00:01"), "review", "review_item_recorded", {
    source: "study",
    question: {
      id: "own-101",
      part: 5,
      stem: "The meeting was moved ------- Friday.",
      choices: choices(["to", "at", "in", "by"]),
      answer: "A",
      explanation: "move A to B です。",
      skill: "preposition",
      difficulty: 2,
    },
  }),
  rec(at(-1, "12:00:00"), "sprint", "sprint_retrospective_recorded", {
    sprintId: "s1",
    keep: "毎朝 15 分続いた",
    problem: "Part 7 で時間切れ",
    try: "設問を先に読む",
  }),
  rec(at(-1, "19:00:00"), "study", "study_test_graded", { testId: "w-1", correctCount: 5, questionCount: 6 }),
  rec(at(0, "00:00:05"), "study", "study_answers_recorded", { surface: "weakness", answers: [] }),
  rec(at(0, "00:00:05"), "study", "study_test_graded", { testId: "w-2", correctCount: 3, questionCount: 4 }),
];
const seededFiles = { ...auditFiles(seededEvents), ".quill/learner/profile.json": JSON.stringify({ nickname: "Aki" }) };

const session = browserSession();

test("home shows today's menu, level, streak and the day's review from the record", async () => {
  const { page, context, outsideRequests, pageErrors } = await session.open({
    hooks: desktopMachine,
    hookArg: seededFiles,
  });
  await page.getByTestId("home-menu").waitFor();
  assert.equal(await page.getByTestId("home-menu").getAttribute("data-course"), "starter");
  assert.equal(await page.getByTestId("home-menu-weakness").getAttribute("data-done"), "true");
  assert.equal(await page.getByTestId("home-menu-study").getAttribute("data-done"), "false");
  assert.equal(await page.getByTestId("home-level-cefr").innerText(), "A2");
  assert.match(await page.getByTestId("streak-current").innerText(), /3日連続/);
  await page.getByTestId("home-review-due").waitFor();
  await saveScreenshot(page, "home-seeded");

  await page.getByTestId("home-more-toggle").click();
  assert.equal(await page.getByTestId("home-step-7").getAttribute("aria-disabled"), "true");
  assert.equal(await page.getByTestId("home-step-2").getAttribute("aria-disabled"), "false");
  await page.getByTestId("home-more").scrollIntoViewIfNeeded();
  await saveScreenshot(page, "home-more");
  assert.deepEqual(pageErrors, []);
  assert.deepEqual(outsideRequests, []);
  await context.close();
});

test("progress and history read the same record", async () => {
  const { page, context, pageErrors } = await session.open({ hooks: desktopMachine, hookArg: seededFiles });
  await page.getByTestId("nav-progress").click();
  await page.getByTestId("progress-score").waitFor();
  assert.equal(await page.getByTestId("progress-tests").innerText(), "4 回");
  assert.equal(await page.getByTestId("score-sparkline").count(), 1);
  assert.match(await page.getByTestId("progress-weak").innerText(), /前置詞/);
  await saveScreenshot(page, "progress");

  await page.getByTestId("nav-history").click();
  await page.getByTestId("history-diag-d1").waitFor();
  await page.getByTestId("history-diag-d1-toggle").click();
  assert.match(await page.getByTestId("histq-d1-d1-0-B").innerText(), /✓/);
  await saveScreenshot(page, "history");
  assert.deepEqual(pageErrors, []);
  await context.close();
});

test("a backup written on one machine restores on a fresh one, adding only what is missing", async () => {
  const source = await session.open({ hooks: desktopMachine, hookArg: seededFiles });
  await source.page.getByTestId("account-button").click();
  await source.page.getByTestId("open-settings").click();
  await source.page.getByTestId("settings-nav-data").click();
  await source.page.getByTestId("backup-export").click();
  await source.page.getByTestId("backup-message").waitFor();
  assert.match(await source.page.getByTestId("backup-message").innerText(), /学習記録 15 件/);
  await saveScreenshot(source.page, "backup-exported");
  const [[fileName, content]] = await source.page.evaluate(() => [...window.__quillDownloads]);
  assert.match(fileName, /^quillmere-vale-backup-\d{8}-\d{4}\.json$/);
  await source.context.close();

  const target = await session.open({ hooks: desktopMachine, hookArg: {} });
  const { page } = target;
  await page.getByTestId("account-button").click();
  await page.getByTestId("open-settings").click();
  await page.getByTestId("settings-nav-data").click();
  await page
    .getByTestId("backup-file")
    .setInputFiles({ name: fileName, mimeType: "application/json", buffer: Buffer.from(content) });
  await page.getByTestId("backup-preview").waitFor();
  assert.match(await page.getByTestId("backup-preview").innerText(), /学習記録 15 件・問題 0 問・学習ファイル 1 件/);
  await saveScreenshot(page, "backup-preview");
  await page.getByTestId("backup-restore-confirm").click();
  await page.getByTestId("backup-message").waitFor();
  assert.match(await page.getByTestId("backup-message").innerText(), /復元しました（学習記録 15 件/);

  await page
    .getByTestId("backup-file")
    .setInputFiles({ name: fileName, mimeType: "application/json", buffer: Buffer.from("[1,2]") });
  await page.getByTestId("backup-error").waitFor();
  assert.equal(
    await page.getByTestId("backup-error").innerText(),
    "Quillmere Vale のバックアップファイルではありません。",
  );

  await page.getByTestId("nav-home").click();
  await page.getByTestId("home-menu").waitFor();
  assert.equal(await page.getByTestId("home-level-cefr").innerText(), "A2");
  assert.deepEqual(target.pageErrors, []);
  await target.context.close();
});
