// The practice screens against the local stand-ins: signed in through the cloud backend's provider
// page, the question banks arrive from the web service into the pools, a quick question and the
// daily set are answered and recorded, and each screen is shown in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { browserSession, saveScreenshot, signInStandIns } from "./harness.mjs";

const session = browserSession();
const standIns = signInStandIns(session);

async function signedInPage() {
  const opened = await standIns.open();
  const { page, providerPages } = opened;
  await page.getByTestId("nav-daily").click();
  await page.getByTestId("daily-signin").waitFor();
  await saveScreenshot(page, "practice-daily-signin-light");
  await page.getByTestId("daily-signin-button").click();
  const provider = await standIns.atProvider(providerPages, { email: "learner@example.com", name: "Quill Learner" });
  await provider.close();
  return opened;
}

const recordedTypes = (page) =>
  page.evaluate(() =>
    [...window.__quillFiles.entries()]
      .filter(([path]) => path.startsWith(".quill/audit/"))
      .flatMap(([, text]) =>
        text
          .trim()
          .split("\n")
          .map((line) => JSON.parse(line)),
      )
      .map((record) => `${record.type}:${record.payload.surface ?? record.payload.testId ?? ""}`),
  );

async function answerAll(page, questionsId, prefix) {
  const ids = await page
    .getByTestId(questionsId)
    .locator(`[data-testid^="${prefix}"][data-testid$="-A"]`)
    .evaluateAll((buttons) => buttons.map((button) => button.dataset.testid));
  for (const id of ids) await page.getByTestId(id).click();
  return ids.length;
}

test("signed in, the banks fill the pools; a quick question and the daily set are answered and recorded", async () => {
  const { page, pageErrors } = await signedInPage();

  // The daily set comes from the web service once signed in.
  await page
    .getByTestId("daily-questions")
    .or(page.getByTestId("daily-diagnostic-invite"))
    .waitFor({ timeout: 60_000 });
  if (await page.getByTestId("daily-diagnostic-invite").isVisible()) {
    await saveScreenshot(page, "practice-daily-invite-light");
    await page.getByTestId("daily-try").click();
  }
  await page.getByTestId("daily-questions").waitFor();
  const answered = await answerAll(page, "daily-questions", "daily-choice-");
  assert.ok(answered > 0);
  await saveScreenshot(page, "practice-daily-light");
  await page.getByTestId("daily-grade").click();
  const confirm = page.getByTestId("daily-grade-confirm-yes");
  if (await confirm.isVisible()) await confirm.click();
  await page.getByTestId("daily-result").waitFor();
  await saveScreenshot(page, "practice-daily-graded-light");

  // The bank run after sign-in puts downloaded reading questions into the pools.
  await page.waitForFunction(() => (window.__quillPools.get(5)?.questions.length ?? 0) > 0, null, { timeout: 60_000 });
  await page.getByTestId("nav-quick").click();
  await page.getByTestId("quick-card").waitFor();
  const first = page.locator('[data-testid^="quick-choice-"]').first();
  await first.click();
  await page.getByTestId("quick-grade").click();
  await page.getByTestId("quick-result").waitFor();
  await saveScreenshot(page, "practice-quick-light");

  await page.getByTestId("nav-study").click();
  await page.getByTestId("study-generate").click();
  await page.getByTestId("study-questions").or(page.getByTestId("study-error")).waitFor();
  await saveScreenshot(page, "practice-study-light");

  await page.getByTestId("nav-listening").click();
  await page.getByTestId("listening-part-3").click();
  await page.getByTestId("listening-generate").click();
  await page.getByTestId("listening-questions").waitFor();
  await saveScreenshot(page, "practice-listening-light");

  // The weakness overview counts the answers just given.
  await page.getByTestId("nav-weakness").click();
  await page.getByTestId("weakness-top").waitFor();
  await saveScreenshot(page, "practice-weakness-light");

  await page.waitForFunction(
    () => [...window.__quillFiles.keys()].some((path) => path.startsWith(".quill/orb-bank/")),
    null,
    { timeout: 60_000 },
  );
  const types = await recordedTypes(page);
  for (const expected of [
    "study_answers_recorded:daily",
    "study_answers_recorded:quick",
    "study_test_generated:daily-",
    "study_orb_content_synced:",
  ])
    assert.ok(
      types.some((type) => type.startsWith(expected)),
      `${expected} in ${types.join(", ")}`,
    );

  // The dark theme, screen by screen.
  await page.getByTestId("account-button").click();
  await page.getByTestId("open-settings").click();
  await page.getByTestId("settings-nav-display").click();
  await page.getByTestId("theme-dark").click();
  for (const screen of ["daily", "quick", "study", "listening", "weakness"]) {
    await page.getByTestId(`nav-${screen}`).click();
    await page.getByTestId(screen).waitFor();
    if (screen === "daily")
      await page.getByTestId("daily-questions").or(page.getByTestId("daily-diagnostic-invite")).waitFor();
    if (screen === "quick") await page.getByTestId("quick-card").waitFor();
    if (screen === "weakness") await page.getByTestId("weakness-top").waitFor();
    await saveScreenshot(page, `practice-${screen}-dark`);
  }
  assert.deepEqual(pageErrors, []);
});
