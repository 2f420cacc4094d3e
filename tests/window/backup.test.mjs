// A backup in the real application: written into the Downloads folder of HOME from the settings
// page, then restored on a fresh machine, which gains the record and the learner files.
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, test } from "node:test";
import { openSession, startDriver, waitFor } from "./webdriver.mjs";

const binary = process.env.QUILL_AUTOMATION_BINARY;
const running = [];

const record = [
  { id: "goal000001", ts: "2025-04-02T10:00:00Z", context: "goal", type: "goal_set", taskId: null, sessionId: null, payload: { targetScore: 730, deadline: "2025-09-30" } },
  { id: "test000001", ts: "2025-04-02T11:00:00Z", context: "study", type: "study_test_graded", taskId: null, sessionId: null, payload: { testId: "s-5-a", correctCount: 8, questionCount: 10 } },
  { id: "acct000001", ts: "2025-04-02T12:00:00Z", context: "account", type: "account_signed_in", taskId: null, sessionId: null, payload: { userId: "u1", email: null, provider: "google" } },
];

// A data root holding a short study record and one learner file.
function seededRoot(home) {
  const quill = join(home, "data", "com.quillmere.vale", ".quill");
  mkdirSync(join(quill, "audit"), { recursive: true });
  mkdirSync(join(quill, "learner"), { recursive: true });
  writeFileSync(join(quill, "audit", "2025-04-02.jsonl"), record.map((event) => JSON.stringify(event)).join("\n") + "\n");
  writeFileSync(join(quill, "learner", "profile.json"), '{"nickname":"Aki"}');
  return {};
}

async function launch(prepareHome) {
  const driver = await startDriver(prepareHome);
  const page = await openSession(driver, binary);
  running.push({ driver, page });
  await waitFor(page, "return !!document.querySelector('[data-testid=nav-home]')");
  await page.click("[data-testid=account-button]");
  await page.click("[data-testid=open-settings]");
  await page.click("[data-testid=settings-nav-data]");
  await waitFor(page, "return !!document.querySelector('[data-testid=backup-card]')");
  return { driver, page };
}

after(async () => {
  for (const { driver, page } of running) {
    await page.close();
    driver.stop();
  }
});

// The page's file chooser is the system's; the chosen file is handed to the input the way a pick does.
const chooseFileScript = `
  const [name, text] = arguments;
  const input = document.querySelector("[data-testid=backup-file]");
  const picked = new DataTransfer();
  picked.items.add(new File([text], name, { type: "application/json" }));
  input.files = picked.files;
  input.dispatchEvent(new Event("change", { bubbles: true }));`;

test("a backup exported into Downloads restores on a fresh machine", async () => {
  const source = await launch(seededRoot);
  await source.page.click("[data-testid=backup-export]");
  const message = await waitFor(source.page, "return document.querySelector('[data-testid=backup-message]')?.textContent");
  const downloads = join(source.driver.home, "Downloads");
  const [fileName] = readdirSync(downloads);
  assert.match(fileName, /^quillmere-vale-backup-\d{8}-\d{4}\.json$/);
  assert.ok(message.includes(join(downloads, fileName)), message);
  const text = readFileSync(join(downloads, fileName), "utf8");
  const backup = JSON.parse(text);
  assert.equal(backup.format, "quillmere-vale-backup");
  assert.deepEqual(backup.events.map((event) => event.id), ["goal000001", "test000001"]);
  assert.deepEqual(backup.files, [{ path: ".quill/learner/profile.json", content: '{"nickname":"Aki"}' }]);

  const target = await launch();
  await target.page.execute(chooseFileScript, [fileName, text]);
  await waitFor(target.page, "return !!document.querySelector('[data-testid=backup-preview]')");
  await target.page.click("[data-testid=backup-restore-confirm]");
  await waitFor(target.page, "return !!document.querySelector('[data-testid=backup-message]')");

  const quill = join(target.driver.dataHome, "com.quillmere.vale", ".quill");
  const restored = readFileSync(join(quill, "audit", "2025-04-02.jsonl"), "utf8").trim().split("\n").map((line) => JSON.parse(line));
  assert.deepEqual(restored, record.slice(0, 2));
  assert.equal(readFileSync(join(quill, "learner", "profile.json"), "utf8"), '{"nickname":"Aki"}');
});

// A review schedule of one question of the learner's own and one built-in reading question, both due.
const builtInQuestion = JSON.parse(
  readFileSync(new URL("../../web/src/content/data/reading-part5.json", import.meta.url), "utf8"),
).questions[0];
const ownQuestion = {
  id: "own-q-1",
  part: 5,
  stem: "The quarterly report must be ------- by Friday.",
  choices: ["submit", "submitting", "submitted", "submits"].map((text, index) => ({ key: "ABCD"[index], text })),
  answer: "C",
  explanation: "must be + 過去分詞 (受け身) です。",
  skill: "tense-voice",
  difficulty: 2,
};
const reviewRecord = [ownQuestion, builtInQuestion].map((question, index) => ({
  id: `review00000${index + 1}`,
  ts: `2025-04-02T1${index}:00:00Z`,
  context: "review",
  type: "review_item_recorded",
  taskId: null,
  sessionId: null,
  payload: { source: "study", question },
}));

function reviewRoot(home) {
  const audit = join(home, "data", "com.quillmere.vale", ".quill", "audit");
  mkdirSync(audit, { recursive: true });
  writeFileSync(join(audit, "2025-04-02.jsonl"), reviewRecord.map((event) => JSON.stringify(event)).join("\n") + "\n");
  return {};
}

// The review page's count of due questions. The built-in pools are seeded in the background at
// start-up, so the page is opened again until the count settles on `expected` (or a generous ceiling).
async function reviewCount(page, expected) {
  let count = null;
  for (let attempt = 0; attempt < 60 && count !== expected; attempt += 1) {
    await page.click("[data-testid=nav-home]");
    await page.click("[data-testid=nav-review]");
    count = await waitFor(
      page,
      "return document.querySelector('[data-testid=review-due-count]')?.textContent ?? " +
        "(document.querySelector('[data-testid=review-empty]') ? '0' : null)",
    );
    if (count !== expected) await new Promise((resolve) => setTimeout(resolve, 500));
  }
  return count;
}

test("a restore on a fresh machine brings back the review schedule of built-in questions too", async () => {
  const source = await launch(reviewRoot);
  assert.equal(await reviewCount(source.page, "2"), "2");
  await source.page.click("[data-testid=account-button]");
  await source.page.click("[data-testid=open-settings]");
  await source.page.click("[data-testid=settings-nav-data]");
  await source.page.click("[data-testid=backup-export]");
  await waitFor(source.page, "return document.querySelector('[data-testid=backup-message]')?.textContent");
  const downloads = join(source.driver.home, "Downloads");
  const [fileName] = readdirSync(downloads);
  const text = readFileSync(join(downloads, fileName), "utf8");
  const sent = JSON.parse(text).events.find((event) => event.id === "review000002");
  assert.deepEqual(sent.payload.question, { id: builtInQuestion.id, part: 5, ref: "bank" });

  const target = await launch();
  await target.page.execute(chooseFileScript, [fileName, text]);
  await waitFor(target.page, "return !!document.querySelector('[data-testid=backup-preview]')");
  await target.page.click("[data-testid=backup-restore-confirm]");
  await waitFor(target.page, "return !!document.querySelector('[data-testid=backup-message]')");
  assert.equal(await reviewCount(target.page, "2"), "2");
});
