// Announcements and the study-record sync end to end against the local stand-ins: the bell over the
// web service's list, and two computers signed in to one account converging on the same record
// through the cloud backend.
import { test } from "node:test";
import assert from "node:assert/strict";
import { auditFiles, browserSession, saveScreenshot, signInStandIns } from "./harness.mjs";

const session = browserSession();
const standIns = signInStandIns(session);

const openComputer = (files) => standIns.open({ files, announcementsFromService: true });

async function signIn({ page, providerPages }, email) {
  await page.getByTestId("account-button").click();
  await page.getByTestId("open-settings").click();
  await page.getByTestId("account-signin").click();
  await standIns.atProvider(providerPages, { email, name: "Sync Learner" });
  await page.getByTestId("account-email").waitFor();
  await page.getByTestId("settings-nav-data").click();
}

const localIds = (page) =>
  page.evaluate(() =>
    [...window.__quillFiles.entries()]
      .filter(([path]) => path.startsWith(".quill/audit/"))
      .flatMap(([, text]) => text.split("\n").filter(Boolean))
      .map((line) => JSON.parse(line))
      .map((event) => event.id)
      .filter((id) => /^(first|second)-/.test(id))
      .sort(),
  );

const answer = (id, ts) => ({
  id,
  ts,
  context: "study",
  type: "answer_recorded",
  taskId: null,
  sessionId: null,
  payload: { correct: true },
});

test("the bell shows the web service's announcements, marks them read and keeps them for offline starts", async () => {
  const { page, context, pageErrors } = await openComputer({});
  await page.getByTestId("announcement-bell").waitFor();
  assert.equal(await page.getByTestId("announcement-unread").textContent(), "2");
  await page.getByTestId("announcement-bell").click();
  await page.getByTestId("announcement-list").waitFor();
  assert.equal(await page.getByTestId("announcement-item").count(), 2);
  assert.match(await page.getByTestId("announcement-item").first().textContent(), /重要/);
  await saveScreenshot(page, "announcements-light");
  await page.keyboard.press("Escape");
  await page.getByTestId("announcement-list").waitFor({ state: "detached" });
  assert.equal(await page.getByTestId("announcement-unread").count(), 0);

  const cached = await page.evaluate(() => window.__quillFiles.get(".quill/announcements/latest.json"));
  assert.deepEqual(
    JSON.parse(cached).items.map((item) => item.id),
    ["welcome-2026", "maintenance-notice"],
  );
  await page.getByTestId("account-button").click();
  await page.getByTestId("open-settings").click();
  await page.getByTestId("settings-nav-display").click();
  await page.getByTestId("theme-dark").click();
  await page.getByTestId("announcement-bell").click();
  await page.getByTestId("announcement-list").waitFor();
  await saveScreenshot(page, "announcements-dark");
  assert.deepEqual(pageErrors, []);
  await context.close();
});

test("two computers signed in to one account converge on the same record", async () => {
  const email = "sync-learner@example.com";
  const first = await openComputer(
    auditFiles([answer("first-1", "2026-03-01T09:00:00Z"), answer("first-2", "2026-03-02T09:00:00Z")]),
  );
  await signIn(first, email);
  // Nothing else is on this computer, so consent is given by itself and the first sync follows.
  await first.page.getByTestId("learning-sync-status").filter({ hasText: "最後に保存" }).waitFor({ timeout: 60_000 });
  assert.equal(await first.page.getByTestId("settings-learning-sync").isChecked(), true);
  await saveScreenshot(first.page, "learning-sync-card-light");

  const second = await openComputer(auditFiles([answer("second-1", "2026-03-03T09:00:00Z")]));
  await signIn(second, email);
  await second.page.getByTestId("learning-sync-status").filter({ hasText: "最後に保存" }).waitFor({ timeout: 60_000 });
  assert.deepEqual(await localIds(second.page), ["first-1", "first-2", "second-1"]);

  await first.page.getByTestId("learning-sync-now").click();
  for (let waited = 0; ; waited += 50) {
    const ids = await localIds(first.page);
    if (ids.length === 3) {
      assert.deepEqual(ids, ["first-1", "first-2", "second-1"]);
      break;
    }
    assert.ok(waited < 60_000, `the first computer never received the second's event: ${ids}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  const { rows } = await standIns.backend.db.query(
    "select e.id from public.quill_events e join auth.users u on u.id = e.user_id where u.email = $1 order by e.id",
    [email],
  );
  assert.deepEqual(
    rows.map((row) => row.id).filter((id) => /^(first|second)-/.test(id)),
    ["first-1", "first-2", "second-1"],
  );

  await first.page.getByTestId("settings-nav-display").click();
  await first.page.getByTestId("theme-dark").click();
  await first.page.getByTestId("settings-nav-data").click();
  await saveScreenshot(first.page, "learning-sync-card-dark");
  assert.deepEqual(first.pageErrors, []);
  assert.deepEqual(second.pageErrors, []);
  await first.context.close();
  await second.context.close();
});
