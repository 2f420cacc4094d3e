import { test } from "node:test";
import assert from "node:assert/strict";
import { browserSession, desktopMachine, installClaude, saveScreenshot } from "./harness.mjs";

const session = browserSession();

// Claude Code present and signed in; each turn streams a stage and two pieces, then answers with a link.
async function reply(request, onProgress) {
  onProgress?.({ kind: "stage", label: "考え中…" });
  await new Promise((resolve) => setTimeout(resolve, 50));
  onProgress?.({ kind: "delta", text: "まずは" });
  await new Promise((resolve) => setTimeout(resolve, 50));
  return { text: "まずは[復習](quill:page/review)で間違えた問題を見直しましょう。", sessionId: "sess-1" };
}

for (const theme of ["light", "dark"]) {
  test(`the tutor answers in the panel, its link opens the screen, and a reload restores the talk (${theme})`, async () => {
    const files = { ".quill/preferences.json": JSON.stringify({ theme, personaPicked: true }) };
    const first = await session.open({ hooks: desktopMachine, hookArg: files });
    const { page } = first;
    await installClaude(page, reply);
    await page.getByTestId("guide-launch").click();
    await page.getByTestId("teacher-chat-empty").waitFor();
    await saveScreenshot(page, `tutor-chat-empty-${theme}`);

    await page.locator("[data-testid=guide-chat] textarea").fill("何から始めればいい？");
    await page.locator("[data-testid=guide-chat] textarea").press("Enter");
    await page.getByText("で間違えた問題を見直しましょう。").waitFor();
    await saveScreenshot(page, `tutor-chat-reply-${theme}`);
    const prompt = await page.evaluate(() => window.__quillPrompts[0].prompt);
    assert.match(prompt, /何から始めればいい？/);
    // No answers recorded yet: the weak points say so rather than being left out.
    assert.match(
      prompt,
      /【学習者の弱点】[^\n]*\n(自分の難易度の帯: [^\n]*\n)?\(まだ観点つきの問題を解いた記録が無い。弱点は分からない\)\n/,
    );

    await page.getByTestId("app-link-review").click();
    await page.waitForFunction(
      () => document.querySelector("[data-testid=nav-review]")?.getAttribute("aria-current") === "page",
    );
    const stored = await page.evaluate(() => Object.fromEntries(window.__quillFiles));
    await first.context.close();

    const second = await session.open({ hooks: desktopMachine, hookArg: stored });
    await installClaude(second.page, reply);
    await second.page.getByTestId("guide-launch").click();
    await second.page.getByText("で間違えた問題を見直しましょう。").waitFor();
    assert.equal(await second.page.getByTestId("teacher-chat-empty").count(), 0);
    assert.deepEqual(second.pageErrors, []);
    await second.context.close();
  });
}

// Codex is installed and signed in before the application starts, so the start-up finds ChatGPT ready;
// Claude looks ready but fails when a turn runs.
function claudeFailsCodexAnswers() {
  window.__quillClaudeBackendMock = {
    ...window.__quillClaudeBackendMock,
    run: async () => {
      throw new Error("claude 起動失敗: not signed in");
    },
  };
  window.__quillCodexMock = {
    info: async () => ({ present: true, path: null, version: "0.9.1", hostPresent: true }),
    status: async () => ({ loggedIn: true, email: null }),
    run: async () => ({ text: "ChatGPT からの答えです。", sessionId: "thread-1" }),
  };
}

test("when Claude cannot start, ChatGPT answers and the panel says so", async () => {
  const files = { ".quill/preferences.json": JSON.stringify({ personaPicked: true }) };
  const { page, context, pageErrors } = await session.open({
    hooks: `(${desktopMachine})(${JSON.stringify(files)}); (${claudeFailsCodexAnswers})();`,
  });
  await page.getByTestId("guide-launch").click();
  await page.locator("[data-testid=guide-chat] textarea").fill("こんにちは");
  await page.locator("[data-testid=guide-chat] textarea").press("Enter");
  await page.getByText("ChatGPT からの答えです。").waitFor();
  assert.equal(await page.getByTestId("teacher-chat-fallback").getAttribute("data-to"), "chatgpt");
  await saveScreenshot(page, "tutor-chat-fallback-light");
  assert.deepEqual(pageErrors, []);
  await context.close();
});
