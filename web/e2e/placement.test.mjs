import { test } from "node:test";
import assert from "node:assert/strict";
import { browserSession, desktopMachine, saveScreenshot } from "./harness.mjs";

const session = browserSession();

const preferences = (theme) => ({ ".quill/preferences.json": JSON.stringify({ theme }) });

// Answers item after item (the first choice, or "don't know" every third time), through the halfway
// screens, until the result shows. Answers how many items were answered.
async function takeTest(page, { stopAfter = Infinity, shots = null, onListening = null } = {}) {
  const card = page.getByTestId("placement-card");
  const mid = page.getByTestId("placement-mid");
  const score = page.getByTestId("diagnostic-score");
  for (let answered = 0; ;) {
    await Promise.race([card.waitFor(), mid.waitFor(), score.waitFor()]);
    if (await score.isVisible()) return answered;
    if (await mid.isVisible()) {
      if (shots) await saveScreenshot(page, `${shots}-halfway`);
      await page.getByTestId("placement-continue").click();
      continue;
    }
    if (onListening && (await page.getByTestId("placement-play").count()) > 0) {
      await onListening();
      onListening = null;
    }
    answered += 1;
    await page.getByTestId(answered % 3 === 0 ? "placement-unknown" : "placement-choice-A").click();
    await page.getByTestId("placement-feedback").waitFor();
    if (shots && answered === 1) await saveScreenshot(page, `${shots}-answered`);
    if (answered >= stopAfter) {
      await page.getByTestId("placement-stop-now").click();
    } else {
      await page.getByTestId("placement-next").click();
    }
  }
}

const writtenRecords = (page) =>
  page.evaluate(() =>
    [...window.__quillFiles.entries()]
      .filter(([path]) => path.startsWith(".quill/audit/"))
      .flatMap(([, text]) =>
        text
          .trim()
          .split("\n")
          .map((line) => JSON.parse(line)),
      ),
  );

test("a placement test taken to the end is recorded and places the learner on home", async () => {
  const { page, context, outsideRequests, pageErrors } = await session.open({
    hooks: desktopMachine,
    hookArg: preferences("light"),
  });
  await page.getByTestId("home-placement").waitFor();
  await page.getByTestId("nav-diagnostic").click();
  await page.getByTestId("placement-experience").selectOption("eiken3");
  await page.getByTestId("placement-confidence-unsure").click();
  await saveScreenshot(page, "placement-intro-light");
  await page.getByTestId("diagnostic-generate").click();
  await page.getByTestId("placement-card").waitFor();
  assert.equal(await page.getByTestId("placement-progress").innerText(), "問 1");
  await saveScreenshot(page, "placement-item-light");

  const answered = await takeTest(page, { shots: "placement-light" });
  assert.ok(answered >= 8 && answered <= 20, `answered ${answered}`);
  await saveScreenshot(page, "placement-result-light");
  assert.match(await page.getByTestId("placement-cefr").innerText(), /^CEFR (A1|A2|B1|B2\+)$/);
  assert.equal(await page.getByTestId("placement-areas").locator("li").count(), 4);

  const records = await writtenRecords(page);
  const types = records.map((record) => record.type);
  assert.equal(types.filter((type) => type === "placement_item_answered").length, answered);
  const finish = types.slice(types.indexOf("study_answers_recorded"));
  assert.deepEqual(finish, [
    "study_answers_recorded",
    "diagnostic_completed",
    "diagnostic_graded",
    "estimated_score_computed",
    "diagnostic_result_recorded",
    "placement_completed",
  ]);
  const started = records.find((record) => record.type === "placement_started");
  assert.deepEqual([started.payload.priorTheta, started.payload.startTheta], [-2, -2]);
  const completed = records.find((record) => record.type === "placement_completed");
  assert.equal(completed.payload.answeredCount, answered);
  const graded = records.find((record) => record.type === "diagnostic_graded");
  assert.equal(graded.payload.answeredCount, answered - Math.floor(answered / 3));

  // Home now shows the level the test found instead of inviting to take it.
  await page.getByTestId("nav-home").click();
  await page.getByTestId("home-level").waitFor();
  assert.equal(await page.getByTestId("home-level-cefr").innerText(), completed.payload.cefr);
  assert.equal(await page.getByTestId("home-placement").count(), 0);
  assert.deepEqual(pageErrors, []);
  assert.deepEqual(outsideRequests, []);
  await context.close();
});

test("the placement test in the dark theme, stopped early", async () => {
  const { page, context, pageErrors, outsideRequests } = await session.open({
    hooks: desktopMachine,
    hookArg: preferences("dark"),
  });
  await page.getByTestId("nav-diagnostic").click();
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "dark");
  await saveScreenshot(page, "placement-intro-dark");
  await page.getByTestId("diagnostic-generate").click();
  await page.getByTestId("placement-card").waitFor();
  await saveScreenshot(page, "placement-item-dark");
  // The built-in audio lives on the storage host, which this page cannot reach: the player says
  // so and reads the script aloud instead.
  const readAloud = async () => {
    // Headless Chromium has no voices: the page's speech is taken down as it is spoken.
    await page.evaluate(() => {
      window.__spoken = [];
      speechSynthesis.cancel = () => {};
      speechSynthesis.speak = (utterance) => {
        window.__spoken.push(utterance.text);
        setTimeout(() => utterance.onend?.(), 50);
      };
    });
    await page.getByTestId("placement-play-play").click();
    await page.getByText("AI 音声を再生できなかったので、端末の読み上げで流します。").waitFor();
    assert.match(await page.getByTestId("placement-play").innerText(), /🔈 読み上げ/);
    const [spoken] = await page.evaluate(() => window.__spoken);
    assert.ok(spoken.length > 10, spoken);
    await saveScreenshot(page, "placement-read-aloud-dark");
  };
  const answered = await takeTest(page, { stopAfter: 6, shots: "placement-dark", onListening: readAloud });
  assert.equal(answered, 6);
  await page.getByTestId("placement-misses").click();
  await saveScreenshot(page, "placement-result-dark");
  const completed = (await writtenRecords(page)).find((record) => record.type === "placement_completed");
  assert.equal(completed.payload.stoppedEarly, true);
  assert.equal(outsideRequests.length, 1);
  assert.match(outsideRequests[0], /\/storage\/v1\/object\/public\/content-images\/audio\/.+\.mp3$/);
  assert.deepEqual(pageErrors, []);
  await context.close();
});
