import { test } from "node:test";
import assert from "node:assert/strict";
import { auditFiles, browserSession, desktopMachine, installClaude, saveScreenshot } from "./harness.mjs";

const session = browserSession();

const day = (offset) => new Date(Date.now() + offset * 86_400_000).toISOString().slice(0, 10);
const record = (id, ts, context, type, payload) => ({ id, ts, context, type, taskId: null, sessionId: null, payload });
const cycle = (sprintIndex, goal) => ({
  sprintIndex,
  focusPart: 5,
  goal,
  tasks: [
    { label: "弱点ドリルで時制を 3 回", points: 3 },
    { label: "間違えた問題を復習", points: 2 },
  ],
});
const seeded = [
  record("seed-goal", `${day(-3)}T09:00:00Z`, "goal", "goal_set", { targetScore: 730, deadline: day(60) }),
  record("seed-cur", `${day(-2)}T09:00:00Z`, "curriculum", "curriculum_generated", {
    curriculumId: "cur-seed",
    examId: "toeic-lr",
    targetScore: 730,
    sprintCount: 2,
    focusParts: [5],
    sprints: [cycle(1, "時制を固める"), cycle(2, "語彙を広げる")],
  }),
  record("seed-test", `${day(-1)}T09:00:00Z`, "study", "study_test_graded", {
    testId: "t-1",
    correctCount: 7,
    questionCount: 10,
  }),
];

// Claude signed in: the role-play partner answers each turn, and the feedback comes last.
async function reply(request, onProgress) {
  onProgress?.({ kind: "stage", label: "生成中" });
  await new Promise((resolve) => setTimeout(resolve, 50));
  const n = window.__quillPrompts.length;
  if (request.prompt.includes("あなたは英会話の講師です"))
    return { text: "## 良かった点\n- 丁寧に注文できました", sessionId: "rp-1" };
  return {
    text: n === 1 ? "Hi! What can I get you today?" : "Sure, one latte.\n💡 “a latte” が自然です",
    sessionId: "rp-1",
  };
}

const events = (page, type) =>
  page.evaluate(
    (wanted) =>
      [...window.__quillFiles]
        .filter(([path]) => path.startsWith(".quill/audit/"))
        .flatMap(([, text]) => text.trim().split("\n"))
        .map((line) => JSON.parse(line))
        .filter((event) => event.type === wanted),
    type,
  );

for (const theme of ["light", "dark"]) {
  test(`a sprint survives leaving its screen; badges and a role-play with feedback (${theme})`, async () => {
    const files = {
      ".quill/preferences.json": JSON.stringify({ theme, personaPicked: true }),
      ...auditFiles(seeded),
    };
    const { page, context, pageErrors } = await session.open({ hooks: desktopMachine, hookArg: files });
    await installClaude(page, reply);

    await page.getByTestId("nav-sprint").click();
    await page.getByTestId("sprint-plan").click();
    await page.getByTestId("sprint-current").getByText("学習サイクル 1 / 2：時制を固める").waitFor();
    await page.getByTestId("sprint-task-0").click();
    await page.getByTestId("sprint-task-0").getByText("完了 ✅").waitFor();
    // The test graded before the plan does not count as doing this sprint.
    assert.equal(await page.getByTestId("sprint-pdca").locator('[data-on="true"]').count(), 1);

    await page.getByTestId("nav-home").click();
    await page.getByTestId("nav-sprint").click();
    await page.getByTestId("sprint-current").getByText("学習サイクル 1 / 2：時制を固める").waitFor();
    assert.equal(await page.getByTestId("sprint-plan").isDisabled(), true);
    await page.getByTestId("sprint-review").click();
    await page.getByTestId("sprint-review-result").waitFor();
    await page.getByTestId("sprint-xp").getByText("XP 13").waitFor();
    await saveScreenshot(page, `sprint-${theme}`);
    assert.equal((await events(page, "sprint_planned")).length, 1);

    await page.getByTestId("nav-badges").click();
    await page.getByTestId("badges-xp").getByText("XP 13").waitFor();
    assert.equal(await page.getByTestId("badge-first-task").getAttribute("data-earned"), "true");
    assert.equal(await page.getByTestId("badge-first-sprint").getAttribute("data-earned"), "true");
    assert.equal(await page.getByTestId("badge-xp-bronze").getAttribute("data-earned"), "false");
    await saveScreenshot(page, `badges-${theme}`);

    await page.getByTestId("nav-conversation").click();
    await page.getByTestId("conv-band-3").click();
    await page.getByTestId("conv-scenario-cafe").click();
    await page.getByTestId("conv-thread").getByText("Hi! What can I get you today?").waitFor();
    // A browser without speech recognition gets the notice instead of a microphone.
    const micShown = await page.getByTestId("conv-input-mic").count();
    const noticeShown = await page.getByTestId("conv-input-mic-unavailable").count();
    assert.equal(micShown + noticeShown, 1);
    await page.getByTestId("conv-input").fill("I want latte");
    await page.getByTestId("conv-input").press("Enter");
    await page.getByText("“a latte” が自然です").waitFor();
    await page.getByTestId("conv-summary").click();
    await page.getByTestId("conv-summary-box").getByText("丁寧に注文できました").waitFor();
    await saveScreenshot(page, `conversation-${theme}`);
    const prompts = await page.evaluate(() => window.__quillPrompts.map((request) => request.prompt));
    assert.match(prompts[0], /B2 level/);
    assert.match(prompts[2], /Learner: I want latte/);
    const said = await events(page, "conversation_message");
    assert.deepEqual(
      said.map((event) => event.payload.role),
      ["assistant", "user", "assistant"],
    );

    await page.getByTestId("nav-training").click();
    await page.getByTestId("training-start").click();
    await page.getByTestId("training-stage").getByText("内容理解").waitFor();
    await saveScreenshot(page, `training-${theme}`);
    assert.deepEqual(pageErrors, []);
    await context.close();
  });
}
