// Announcements and the study-record sync end to end against the local stand-ins: the bell over the
// web service's list; computers signed in to one account converging on the same record through the
// cloud backend, also when they push at once or one is killed during a sync; and another account
// that sees none of it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { auditFiles, browserSession, installClaude, saveScreenshot, signInStandIns } from "./harness.mjs";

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

/** The sync card of a computer that is still signed in from before it was restarted. */
async function openSyncCard({ page }) {
  await page.getByTestId("account-button").click();
  await page.getByTestId("open-settings").click();
  await page.getByTestId("settings-nav-data").click();
}

const synced = (page) =>
  page.getByTestId("learning-sync-status").filter({ hasText: "最後に保存" }).waitFor({ timeout: 60_000 });

/** The ids of the computer's record that match `pattern`, sorted, a duplicate as often as it is there. */
const recordIds = (page, pattern) =>
  page.evaluate(
    (source) =>
      [...window.__quillFiles.entries()]
        .filter(([path]) => path.startsWith(".quill/audit/"))
        .flatMap(([, text]) => text.split("\n").filter(Boolean))
        .map((line) => JSON.parse(line).id)
        .filter((id) => new RegExp(source).test(id))
        .sort(),
    pattern.source,
  );

const localIds = (page) => recordIds(page, /^(first|second)-/);

async function backendIds(email) {
  const { rows } = await standIns.backend.db.query(
    "select e.id from public.quill_events e join auth.users u on u.id = e.user_id where u.email = $1 order by e.id",
    [email],
  );
  return rows.map((row) => row.id);
}

/** Polls until the computer's matching ids reach `count` (or time runs out), then answers them. */
async function idsOnceThere(page, pattern, count) {
  for (let waited = 0; ; waited += 100) {
    const ids = await recordIds(page, pattern);
    if (ids.length >= count || waited >= 60_000) return ids;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/** The computer's files at this moment, as a killed application leaves them. */
const filesNow = (page) => page.evaluate(() => Object.fromEntries(window.__quillFiles));

/**
 * Signs in on a computer that `killed` (its files when it dies) ends during the sign-in's own sync;
 * a sign-in step that fails because the page is gone is no failure. Answers the files it left.
 */
async function signInUntilKilled(computer, email, killed) {
  let dead = false;
  const files = killed.then((left) => {
    dead = true;
    return left;
  });
  const signingIn = signIn(computer, email).catch((error) => {
    if (!dead) throw error;
  });
  const [, left] = await Promise.all([signingIn, files]);
  return left;
}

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
  await synced(first.page);
  assert.equal(await first.page.getByTestId("settings-learning-sync").isChecked(), true);
  await saveScreenshot(first.page, "learning-sync-card-light");

  const second = await openComputer(auditFiles([answer("second-1", "2026-03-03T09:00:00Z")]));
  await signIn(second, email);
  await synced(second.page);
  assert.deepEqual(await localIds(second.page), ["first-1", "first-2", "second-1"]);

  await first.page.getByTestId("learning-sync-now").click();
  assert.deepEqual(await idsOnceThere(first.page, /^(first|second)-/, 3), ["first-1", "first-2", "second-1"]);
  assert.deepEqual(
    (await backendIds(email)).filter((id) => /^(first|second)-/.test(id)),
    ["first-1", "first-2", "second-1"],
  );

  // Another learner signed in on a third computer gets nothing of the first learner's record.
  const other = await openComputer(auditFiles([answer("other-1", "2026-03-04T09:00:00Z")]));
  await signIn(other, "other-learner@example.com");
  await synced(other.page);
  assert.deepEqual(await localIds(other.page), []);
  assert.deepEqual(
    (await backendIds("other-learner@example.com")).filter((id) => /^(first|second|other)-/.test(id)),
    ["other-1"],
  );
  await other.context.close();

  await first.page.getByTestId("settings-nav-display").click();
  await first.page.getByTestId("theme-dark").click();
  await first.page.getByTestId("settings-nav-data").click();
  await saveScreenshot(first.page, "learning-sync-card-dark");
  assert.deepEqual(first.pageErrors, []);
  assert.deepEqual(second.pageErrors, []);
  await first.context.close();
  await second.context.close();
});

/** `count` answers whose ids start with `prefix`, a minute apart over several days. */
function answers(prefix, count) {
  return Array.from({ length: count }, (_, index) =>
    answer(
      `${prefix}-${String(index).padStart(4, "0")}`,
      new Date(Date.UTC(2026, 1, 1) + index * 600_000).toISOString().replace(".000Z", "Z"),
    ),
  );
}

test("two computers pushing at once store every event once and converge", async () => {
  const email = "concurrent-learner@example.com";
  // Each record is more than one push batch, so the two pushes interleave on the backend.
  const first = await openComputer(auditFiles(answers("left", 700)));
  const second = await openComputer(auditFiles(answers("right", 700)));
  await Promise.all([signIn(first, email), signIn(second, email)]);
  await Promise.all([synced(first.page), synced(second.page)]);
  await first.page.getByTestId("learning-sync-now").click();
  await second.page.getByTestId("learning-sync-now").click();

  const all = [...answers("left", 700), ...answers("right", 700)].map((event) => event.id).sort();
  assert.deepEqual(await idsOnceThere(first.page, /^(left|right)-/, all.length), all);
  assert.deepEqual(await idsOnceThere(second.page, /^(left|right)-/, all.length), all);
  assert.deepEqual(await backendIds(email), all);
  assert.deepEqual(first.pageErrors, []);
  assert.deepEqual(second.pageErrors, []);
  await first.context.close();
  await second.context.close();
});

test("a computer killed during a sync loses nothing and duplicates nothing after the next sync", async () => {
  const email = "killed-learner@example.com";
  const all = answers("kept", 1200).map((event) => event.id);

  // Killed while pushing: the backend has stored the second batch, the answer never arrives.
  const pushing = await openComputer(auditFiles(answers("kept", 1200)));
  let pushes = 0;
  const leftByPush = new Promise((resolve) => {
    void pushing.page.route("**/rest/v1/rpc/quill_push_events", async (route) => {
      pushes += 1;
      if (pushes !== 2) return route.continue();
      await route.fetch();
      resolve(await filesNow(pushing.page));
      await pushing.context.close();
    });
  });
  // The session is among the files the killed application left, so it starts signed in.
  const restarted = await openComputer(await signInUntilKilled(pushing, email, leftByPush));
  await openSyncCard(restarted);
  await synced(restarted.page);
  assert.deepEqual(await recordIds(restarted.page, /^kept-/), all);
  assert.deepEqual(await backendIds(email), all);
  await restarted.context.close();

  // Killed while appending what it pulled: an empty computer dies before its 500th appended event.
  const pulling = await openComputer({});
  const leftByPull = new Promise((resolve) => {
    void pulling.page.exposeFunction("__quillKillNow", async () => {
      resolve(await filesNow(pulling.page));
      await pulling.context.close();
    });
  });
  await pulling.page.evaluate(() => {
    const machine = window.__quillBridgeMock;
    let appended = 0;
    window.__quillBridgeMock = async (command, args) => {
      if (command === "quill_fs_append_text" && args.path.startsWith(".quill/audit/") && ++appended === 500) {
        await window.__quillKillNow();
        return new Promise(() => {});
      }
      return machine(command, args);
    };
  });
  const files = await signInUntilKilled(pulling, email, leftByPull);
  assert.ok(
    Object.keys(files).some((path) => path.startsWith(".quill/audit/")),
    "nothing was appended before the kill",
  );
  const again = await openComputer(files);
  await openSyncCard(again);
  await synced(again.page);
  assert.deepEqual(await recordIds(again.page, /^kept-/), all);
  assert.deepEqual(await backendIds(email), all);
  await again.context.close();
});

// The tutor's goal advice carries U+0000 and an unpaired surrogate, as an AI's text may.
async function damagedAdvice() {
  return {
    text: '```json\n{"advice":"12 週で届きます\\u0000。\\ud800","suggestedTargetScore":700,"suggestedWeeks":12}\n```',
    sessionId: "goal-1",
  };
}

/** A backup whose events hold texts the account's copy cannot take. */
const damagedBackup = JSON.stringify({
  format: "quillmere-vale-backup",
  version: 1,
  createdAt: "2026-03-06T00:00:00.000Z",
  events: [
    { ...answer("restored-nul", "2026-03-06T09:00:00Z"), payload: { correct: true, note: "a\u0000b" } },
    { ...answer("restored-lone", "2026-03-06T09:01:00Z"), payload: { correct: true, note: "c\ud800d" } },
  ],
  questions: [],
  files: [],
});

/** The computer's events of one type, as recorded. */
const recorded = (page, type) =>
  page.evaluate(
    (wanted) =>
      [...window.__quillFiles.entries()]
        .filter(([path]) => path.startsWith(".quill/audit/"))
        .flatMap(([, text]) => text.split("\n").filter(Boolean))
        .map((line) => JSON.parse(line))
        .filter((event) => event.type === wanted),
    type,
  );

test("unstorable texts, bad sequence numbers and a pull that never answers leave both computers converged", async () => {
  const email = "damaged-learner@example.com";
  const today = new Date().toISOString().slice(0, 10);
  // An older version recorded a text with U+0000, which the backend refuses.
  const older = { ...answer("first-nul", "2026-03-05T09:00:00Z"), payload: { correct: true, note: "x\u0000y" } };
  const estimate = {
    ...answer("first-estimate", `${today}T00:00:00Z`),
    context: "scoring",
    type: "estimated_score_computed",
    payload: { diagnosticId: "d1", examId: "toeic-lr", low: 560, high: 660, mid: 612, confidence: 0.5 },
  };
  const first = await openComputer(auditFiles([answer("first-1", "2026-03-01T09:00:00Z"), older, estimate]));
  await installClaude(first.page, damagedAdvice);
  await first.page.getByTestId("nav-goal").click();
  await first.page.getByTestId("goal-consult").click();
  await first.page.getByText("推奨: 700 点 / 12 週").waitFor();
  await first.page.getByTestId("account-button").click();
  await first.page.getByTestId("open-settings").click();
  await first.page.getByTestId("settings-nav-data").click();
  await first.page
    .getByTestId("backup-file")
    .setInputFiles({ name: "damaged.json", mimeType: "application/json", buffer: Buffer.from(damagedBackup) });
  await first.page.getByTestId("backup-restore-confirm").click();
  await first.page.getByTestId("backup-message").waitFor();
  await first.page.getByTestId("nav-home").click();

  await signIn(first, email);
  await synced(first.page);
  const setAside = first.page.getByTestId("learning-sync-set-aside");
  assert.match(await setAside.innerText(), /アカウントに保存できない記録が 1 件あります。[\s\S]*answer_recorded/);
  await saveScreenshot(first.page, "learning-sync-set-aside");
  const good = ["first-1", "first-estimate", "restored-lone", "restored-nul"];
  assert.deepEqual(
    (await backendIds(email)).filter((id) => /^(first|restored)-/.test(id)),
    good,
  );
  const { rows: notes } = await standIns.backend.db.query(
    "select e.payload->>'note' as note from public.quill_events e where e.id like 'restored-%' order by e.id",
  );
  assert.deepEqual(
    notes.map((row) => row.note),
    ["c\ufffdd", "a\ufffdb"],
  );

  // The second computer's first pull also brings rows whose sequence numbers cannot follow.
  const second = await openComputer(auditFiles([answer("second-1", "2026-03-03T09:00:00Z")]));
  let tampered = false;
  await second.page.route("**/rest/v1/quill_events?*", async (route) => {
    const response = await route.fetch();
    const rows = await response.json();
    if (tampered) return route.fulfill({ response, json: rows });
    tampered = true;
    const bad = [1e21, Number.MAX_SAFE_INTEGER, -1, "5"].map((seq, index) => ({
      ...rows[0],
      id: `second-bad-${index}`,
      server_seq: seq,
    }));
    return route.fulfill({ response, json: [...rows, ...bad] });
  });
  await signIn(second, email);
  await synced(second.page);
  assert.ok(tampered);
  assert.deepEqual(await recordIds(second.page, /^(first|second|restored)-/), [...good, "second-1"].sort());
  const cursor = await second.page.evaluate(
    () => JSON.parse([...window.__quillFiles].find(([path]) => path.startsWith(".quill/sync/"))[1]).cursor,
  );
  assert.match(cursor, /^[1-9]\d*$/);
  const [advice] = await recorded(second.page, "goal_advice_generated");
  assert.equal(advice.payload.advice, "12 週で届きます\ufffd。\ufffd");

  // A pull that never answers is given up, and the next sync starts afresh.
  let hung = null;
  await first.page.route("**/rest/v1/quill_events?*", (route) => {
    hung = route;
  });
  await first.page.getByTestId("learning-sync-now").click();
  await first.page
    .getByTestId("learning-sync-status")
    .filter({ hasText: "ネットワークを確認してください" })
    .waitFor({ timeout: 60_000 });
  assert.ok(hung);
  await first.page.unroute("**/rest/v1/quill_events?*");
  await first.page.getByTestId("learning-sync-now").click();
  assert.deepEqual(await idsOnceThere(first.page, /^second-/, 1), ["second-1"]);
  await synced(first.page);

  const onFirst = (await recordIds(first.page, /^(first|second|restored)-/)).filter((id) => id !== "first-nul");
  assert.deepEqual(onFirst, await recordIds(second.page, /^(first|second|restored)-/));
  assert.deepEqual(
    (await backendIds(email)).filter((id) => /^(first|second|restored)-/.test(id)),
    onFirst,
  );
  assert.equal((await recorded(first.page, "goal_advice_generated")).length, 1);
  assert.deepEqual(first.pageErrors, []);
  assert.deepEqual(second.pageErrors, []);
  await first.context.close();
  await second.context.close();
});
