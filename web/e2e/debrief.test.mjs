import { test } from "node:test";
import assert from "node:assert/strict";
import { auditFiles, browserSession, desktopMachine, installClaude, saveScreenshot } from "./harness.mjs";

const session = browserSession();

const day = (offset) => new Date(Date.now() + offset * 86_400_000).toISOString().slice(0, 10);
const seeded = [
  {
    id: "seed-goal",
    ts: `${day(-60)}T09:00:00Z`,
    context: "goal",
    type: "goal_set",
    taskId: null,
    sessionId: null,
    payload: { targetScore: 730, deadline: day(60) },
  },
  {
    id: "seed-result",
    ts: `${day(-30)}T09:00:00Z`,
    context: "report",
    type: "exam_result_reported",
    taskId: null,
    sessionId: null,
    payload: { taken: true, kind: "official", score: 650, takenOn: day(-31), note: null },
  },
];

// Claude signed in; every turn tells a new result, later turns with another score, and only the
// first of the visit may be recorded.
async function reply(request, onProgress, takenOn) {
  onProgress?.({ kind: "stage", label: "生成中" });
  await new Promise((resolve) => setTimeout(resolve, 50));
  const reply = { reply: `おつかれさまでした（${window.__quillPrompts.length}）`, result: null };
  const score = window.__quillPrompts.length > 1 ? 710 : 700;
  reply.result = { taken: true, kind: "official", score, takenOn, note: "リスニングが良かった" };
  return { text: JSON.stringify(reply), sessionId: "debrief-1" };
}

const reported = (page) =>
  page.evaluate(() =>
    [...window.__quillFiles]
      .filter(([path]) => path.startsWith(".quill/audit/"))
      .flatMap(([, text]) => text.trim().split("\n"))
      .map((line) => JSON.parse(line))
      .filter((event) => event.type === "exam_result_reported"),
  );

for (const theme of ["light", "dark"]) {
  test(`a later exam is recorded once after an earlier one and shows on progress (${theme})`, async () => {
    const files = {
      ".quill/preferences.json": JSON.stringify({ theme, personaPicked: true }),
      ...auditFiles(seeded),
    };
    const { page, context, pageErrors } = await session.open({ hooks: desktopMachine, hookArg: files });
    await installClaude(page, reply, day(-1));

    await page.getByTestId("nav-debrief").click();
    // The visit opens on the earlier result's card; the later exam takes its place.
    const card = page.getByTestId("debrief-captured");
    await card.getByText("650").waitFor();
    const composer = page.getByTestId("debrief-composer").locator("textarea");
    await composer.fill("昨日、公式を受けてきました。700 点でした");
    await composer.press("Enter");
    await card.getByText("700").waitFor();
    assert.equal(await card.getAttribute("data-outcome"), "below");
    assert.match(await page.getByTestId("debrief-record-goal").innerText(), /730.*30/);
    await page.getByTestId("debrief-record-line").waitFor();
    await saveScreenshot(page, `debrief-${theme}`);

    await composer.fill("リスニングは手応えがありました");
    await composer.press("Enter");
    await page.getByText("おつかれさまでした（2）").waitFor();
    assert.match(await card.innerText(), /700/);
    const results = await reported(page);
    assert.deepEqual(
      results.map((event) => event.payload.score),
      [650, 700],
    );
    const prompts = await page.evaluate(() => window.__quillPrompts.map((request) => request.prompt));
    assert.match(prompts[0], /- 生徒の目標スコアは 730 点。/);

    await page.getByTestId("debrief-record-progress").click();
    await page.getByTestId("progress").getByText("700").first().waitFor();
    assert.deepEqual(pageErrors, []);
    await context.close();
  });
}
