import { test } from "node:test";
import assert from "node:assert/strict";
import { auditFiles, browserSession, choices, desktopMachine, saveScreenshot } from "./harness.mjs";

const recorded = (question) => ({
  id: `rec-${question.id}`,
  ts: "2026-01-05T10:00:00Z",
  context: "review",
  type: "review_item_recorded",
  taskId: null,
  sessionId: null,
  payload: { source: "study", question },
});
const script = "W: Did the new printers arrive?\nM: Yes, this morning. I'll set them up after lunch.";
// Wrongly answered questions recorded for review, all due now.
const seededRecord = auditFiles([
  recorded({
    id: "r-101",
    part: 5,
    stem: "The quarterly report must be ------- by Friday.",
    answer: "C",
    skill: "tense-voice",
    difficulty: 2,
    choices: choices(["submit", "submitting", "submitted", "submits"]),
    explanation: "must be + 過去分詞 (受け身) です。",
  }),
  recorded({
    id: "r-102",
    part: 5,
    stem: "Ms. Tanaka has worked here ------- 2019.",
    answer: "B",
    skill: "preposition",
    difficulty: 2,
    choices: choices(["for", "since", "during", "until"]),
    explanation: "現在完了 + since + 起点です。",
  }),
  recorded({
    id: "l-2",
    part: 3,
    setId: "set-printers",
    setNo: 2,
    script,
    stem: "What will the man do after lunch?",
    answer: "A",
    skill: "next-action",
    choices: choices(["Install some equipment", "Order supplies", "Call a client", "Leave early"]),
  }),
  recorded({
    id: "l-1",
    part: 3,
    setId: "set-printers",
    setNo: 1,
    script,
    stem: "What are the speakers discussing?",
    answer: "D",
    skill: "gist",
    choices: choices(["A meeting", "A trip", "A budget", "New printers"]),
  }),
]);

const session = browserSession();

test("due questions are reviewed, graded and moved on", async () => {
  const { page, context, outsideRequests, pageErrors } = await session.open({
    hooks: desktopMachine,
    hookArg: seededRecord,
  });
  await page.getByTestId("nav-review").click();
  await page.getByTestId("review-due-count").waitFor();
  assert.equal(await page.getByTestId("review-due-count").innerText(), "4");
  await saveScreenshot(page, "review-due");
  // One player for the whole set: its script is read once for both questions.
  assert.equal(await page.getByTestId("review-play-set-set-printers-play").count(), 1);
  assert.equal(await page.locator('[data-testid^="review-play-"][data-testid$="-play"]').count(), 1);
  // The set's questions stand together, in set order, after the reading questions recorded before them.
  const order = await page
    .locator('[data-testid^="review-choice-"][data-testid$="-A"]')
    .evaluateAll((buttons) => buttons.map((button) => button.dataset.testid));
  assert.deepEqual(order, [
    "review-choice-r-101-A",
    "review-choice-r-102-A",
    "review-choice-l-1-A",
    "review-choice-l-2-A",
  ]);

  await page.getByTestId("review-choice-r-101-C").click();
  await page.getByTestId("review-choice-r-102-A").click();
  await page.getByTestId("review-choice-l-1-D").click();
  await page.getByTestId("review-choice-l-2-A").click();
  await saveScreenshot(page, "review-answered");
  await page.getByTestId("review-grade").click();
  await page.getByTestId("review-result").waitFor();
  assert.match(await page.getByTestId("review-result").innerText(), /結果: 3\/4 正解/);
  await saveScreenshot(page, "review-graded");
  // A single question offers the problem report; the questions of a listening set do not.
  assert.equal(await page.getByTestId("report-open-r-101").count(), 1);
  assert.equal(await page.getByTestId("report-open-l-1").count(), 0);
  assert.equal(await page.getByTestId("review-script-set-set-printers").count(), 1);
  await page.getByTestId("report-open-r-101").click();
  await page.getByTestId("report-reason-r-101-typo").check();
  await page.getByTestId("report-note-r-101").fill("選択肢 B の綴り");
  await saveScreenshot(page, "review-report");
  await page.getByTestId("report-send-r-101").click();
  await page.getByTestId("report-sent-r-101").waitFor();

  const written = await page.evaluate(() =>
    [...window.__quillFiles.entries()]
      // The study record's day files written by this run; other files (the preferences) are not records.
      .filter(([path]) => /^\.quill\/audit\/.+\.jsonl$/.test(path) && path !== ".quill/audit/2026-01-05.jsonl")
      .flatMap(([, text]) =>
        text
          .trim()
          .split("\n")
          .map((line) => JSON.parse(line)),
      )
      .map(
        (record) =>
          `${record.type}:${record.payload.questionId ?? record.payload.surface}:${record.payload.correct ?? ""}`,
      ),
  );
  assert.deepEqual(
    written.filter((line) => line.startsWith("review_item_graded")),
    [
      "review_item_graded:r-101:true",
      "review_item_graded:r-102:false",
      "review_item_graded:l-1:true",
      "review_item_graded:l-2:true",
    ],
  );
  assert.ok(written.includes("study_answers_recorded:review:"));
  assert.ok(written.includes("question_problem_reported:r-101:"));

  // Right answers wait a day; the miss comes back at once.
  await page.getByTestId("review-continue").click();
  await page.waitForFunction(() => document.querySelector('[data-testid="review-due-count"]')?.textContent === "1");
  assert.equal(await page.getByTestId("review-choice-r-102-B").count(), 1);
  assert.deepEqual(pageErrors, []);
  assert.deepEqual(outsideRequests, []);
  await context.close();
});
