import { test } from "node:test";
import assert from "node:assert/strict";
import { auditFiles, browserSession, desktopMachine, installClaude, saveScreenshot } from "./harness.mjs";

const session = browserSession();

const today = new Date().toISOString().slice(0, 10);
const seeded = [
  {
    id: "seed-estimate",
    ts: `${today}T00:00:00Z`,
    context: "scoring",
    type: "estimated_score_computed",
    taskId: null,
    sessionId: null,
    payload: { diagnosticId: "d1", examId: "toeic-lr", low: 560, high: 660, mid: 612, confidence: 0.5 },
  },
  {
    id: "seed-graded",
    ts: `${today}T00:00:00Z`,
    context: "scoring",
    type: "diagnostic_graded",
    taskId: null,
    sessionId: null,
    payload: { diagnosticId: "d1", correctCount: 7, answeredCount: 12, partAccuracy: { 5: 0.4, 7: 0.55, 2: 0.8 } },
  },
];

// Claude signed in; the goal advice and the plan come back as the structured answers the screens ask for.
async function reply(request, onProgress) {
  onProgress?.({ kind: "stage", label: "生成中" });
  await new Promise((resolve) => setTimeout(resolve, 50));
  if (request.prompt.includes("学習設計者"))
    return {
      text: JSON.stringify({
        examId: "toeic-lr",
        targetScore: 670,
        sprintCount: 1,
        focusParts: [5],
        sprints: [
          {
            sprintIndex: 1,
            focusPart: 5,
            focusSkills: [{ part: 5, skill: "preposition" }],
            goal: "前置詞の正答率を 80% に上げる",
            tasks: [{ label: "前置詞ドリルを 3 回", why: "前置詞が弱いため", points: 3 }],
          },
        ],
      }),
      sessionId: "plan-1",
    };
  return {
    text: '```json\n{"advice":"12 週なら十分に届きます。","suggestedTargetScore":700,"suggestedWeeks":12}\n```',
    sessionId: "goal-1",
  };
}

for (const theme of ["light", "dark"]) {
  test(`a goal is talked over with the tutor and set, then a plan is made from it (${theme})`, async () => {
    const files = {
      ".quill/preferences.json": JSON.stringify({ theme, personaPicked: true }),
      ...auditFiles(seeded),
    };
    const { page, context, pageErrors } = await session.open({ hooks: desktopMachine, hookArg: files });
    await installClaude(page, reply);

    await page.getByTestId("nav-goal").click();
    await page.getByTestId("goal-current").getByText("612").waitFor();
    assert.equal(await page.getByTestId("goal-target").inputValue(), "670");
    await page.getByTestId("goal-tier-high").click();
    assert.equal(await page.getByTestId("goal-target").inputValue(), "710");
    await page.getByTestId("goal-tier-mid").click();
    await page.getByTestId("goal-use-data").check();
    await page.getByTestId("goal-consult").click();
    await page.getByText("推奨: 700 点 / 12 週").waitFor();
    const [advice] = await page.evaluate(() => window.__quillPrompts);
    assert.match(advice.prompt, /目標スコア: 670 点/);
    assert.deepEqual(advice.allowedTools, ["Read", "Grep", "Glob"]);

    await page.getByTestId("goal-set").click();
    await page.getByTestId("goal-set-msg").getByText("670").waitFor();
    await saveScreenshot(page, `goal-${theme}`);

    await page.getByTestId("nav-curriculum").click();
    await page.getByTestId("curriculum-generate").click();
    await page.getByTestId("curriculum-plan").getByText("前置詞の正答率を 80% に上げる").waitFor();
    assert.equal(await page.getByTestId("curriculum-status").innerText(), "完了");
    const plan = await page.evaluate(() => window.__quillPrompts.at(-1).prompt);
    assert.match(plan, /目標スコア: 670 点/);
    assert.match(plan, /- Part 5 \(短文穴埋め \(文法・語彙\)\): 正答率 40%/);
    await saveScreenshot(page, `curriculum-${theme}`);

    const stored = await page.evaluate(() =>
      [...window.__quillFiles]
        .filter(([path]) => path.startsWith(".quill/audit/"))
        .map(([, text]) => text)
        .join(""),
    );
    const types = stored
      .trim()
      .split("\n")
      .map((line) => JSON.parse(line).type);
    for (const type of ["goal_advice_requested", "goal_advice_generated", "goal_set", "curriculum_generated"])
      assert.ok(types.includes(type), type);
    assert.deepEqual(pageErrors, []);
    await context.close();
  });
}

// Claude present but signed out and no Codex: no AI can answer, so the plan is made by the fixed rule.
function signOutClaude() {
  window.__quillClaudeBackendMock.status = async () => ({ loggedIn: false, email: null });
  window.__quillClaudeBackendMock.run = async () => {
    throw new Error("no AI call is expected without a signed-in AI");
  };
}

test("without an AI the basic plan is made from the placement result and the study drill follows it", async () => {
  // Part 7 is now the weakest, so the plan and the drill lead with it rather than with part 5.
  const graded = { ...seeded[1], payload: { ...seeded[1].payload, partAccuracy: { 5: 0.7, 7: 0.3, 2: 0.8 } } };
  const files = {
    ".quill/preferences.json": JSON.stringify({ personaPicked: true }),
    ...auditFiles([seeded[0], graded]),
  };
  const { page, context, pageErrors } = await session.open({
    hooks: `(${desktopMachine})(${JSON.stringify(files)}); (${signOutClaude})();`,
  });
  await page.getByTestId("nav-curriculum").click();
  await page.getByTestId("curriculum-generate-basic").click();
  const plan = page.getByTestId("curriculum-plan");
  await plan.getByText("3 学習サイクル / 重点 Part: 7, 5, 2").waitFor();
  await plan.getByText(/Part 7（.+）の正答率を 30% → 45% に上げる/).waitFor();
  assert.equal(await page.getByTestId("curriculum-status").innerText(), "完了（簡易版）");
  assert.equal(await page.getByTestId("curriculum-generate").count(), 0);
  await saveScreenshot(page, "curriculum-basic-light");

  const stored = await page.evaluate(() =>
    [...window.__quillFiles]
      .filter(([path]) => path.startsWith(".quill/audit/"))
      .flatMap(([, text]) => text.trim().split("\n"))
      .map((line) => JSON.parse(line))
      .filter((event) => event.type === "curriculum_generated"),
  );
  assert.equal(stored.length, 1);
  assert.deepEqual(stored[0].payload.focusParts, [7, 5, 2]);
  assert.equal(stored[0].payload.targetScore, 730);

  await page.getByTestId("nav-study").click();
  await page.getByTestId("study-generate").click();
  await page.getByText("重点 Part 7・5問").waitFor();

  await page.getByTestId("account-button").click();
  await page.getByTestId("open-settings").click();
  await page.getByTestId("settings-nav-display").click();
  await page.getByTestId("theme-dark").click();
  await page.getByTestId("nav-curriculum").click();
  await page.getByTestId("curriculum-generate-basic").click();
  await page.getByTestId("curriculum-plan").waitFor();
  await saveScreenshot(page, "curriculum-basic-dark");
  assert.deepEqual(pageErrors, []);
  await context.close();
});
