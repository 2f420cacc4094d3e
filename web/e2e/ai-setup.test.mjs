import { test } from "node:test";
import assert from "node:assert/strict";
import { browserSession, desktopMachine, saveScreenshot } from "./harness.mjs";

const session = browserSession();

// Both tools as the page's backends see them: Claude Code installed and signed out, Codex not installed.
function installTools() {
  const tools = { claudeIn: false, codexPresent: false, codexIn: false, calls: [] };
  window.__quillTools = tools;
  window.__quillClaudeBackendMock = {
    present: async () => true,
    installedVersion: async () => "2.1.0",
    installing: async () => false,
    install: async () => true,
    status: async () => ({ loggedIn: tools.claudeIn, email: tools.claudeIn ? "ann@example.com" : null }),
    login: async () => {
      tools.calls.push("claude-login");
      tools.claudeIn = true;
      return { loggedIn: true, email: "ann@example.com" };
    },
    logout: async () => {
      tools.claudeIn = false;
      return { loggedIn: false, email: null };
    },
    run: async () => ({ text: "", sessionId: null }),
  };
  window.__quillCodexMock = {
    present: async () => tools.codexPresent,
    info: async () => ({ present: tools.codexPresent, path: null, version: "0.9.1", hostPresent: true }),
    install: async () => {
      tools.calls.push("codex-install");
      tools.codexPresent = true;
      return true;
    },
    status: async () => ({ loggedIn: tools.codexIn, email: null }),
    login: async () => {
      tools.codexIn = true;
      return { loggedIn: true, email: null };
    },
    usage: async () => ({
      asOf: null,
      primary: { usedPercent: 42, windowMinutes: 300, resetsAt: Math.floor(Date.now() / 1000) + 3600 },
      secondary: { usedPercent: 100, windowMinutes: 10080, resetsAt: Math.floor(Date.now() / 1000) + 86400 },
      credits: null,
    }),
    models: async () => [{ slug: "gpt-6", name: "GPT-6" }],
  };
}

async function openEngines(theme) {
  const files = { ".quill/preferences.json": JSON.stringify({ theme }) };
  const opened = await session.open({ hooks: desktopMachine, hookArg: files });
  const { page } = opened;
  await page.evaluate(installTools);
  await page.getByTestId("account-button").click();
  await page.getByTestId("open-settings").click();
  await page.getByTestId("settings-nav-engines").click();
  return opened;
}

for (const theme of ["light", "dark"]) {
  test(`the AI accounts: Claude signs in, ChatGPT installs and signs in, usage shows (${theme})`, async () => {
    const { page, context, pageErrors } = await openEngines(theme);
    const claudeBadge = page.getByTestId("claude-card-badge");
    await page.getByTestId("cli-login-claude").waitFor();
    assert.equal(await claudeBadge.textContent(), "未サインイン");
    assert.equal(await page.getByTestId("codex-card-badge").textContent(), "未導入");
    await saveScreenshot(page, `settings-ai-accounts-signed-out-${theme}`);

    await page.getByTestId("cli-login-claude").click();
    await page.getByTestId("claude-account").waitFor();
    assert.equal(await page.getByTestId("claude-account").textContent(), "ann@example.com");
    assert.equal(await claudeBadge.textContent(), "利用可能");
    await page.getByTestId("claude-main-ai").waitFor();

    await page.getByTestId("cli-install-codex").click();
    await page.getByTestId("cli-login-codex").click();
    await page.getByTestId("codex-usage").waitFor();
    assert.equal(await page.getByTestId("codex-card-badge").textContent(), "上限到達");
    await saveScreenshot(page, `settings-ai-accounts-${theme}`);

    await page.getByTestId("settings-nav-tutor").click();
    await page.getByTestId("main-ai-chatgpt").click();
    await page.waitForFunction(
      () => JSON.parse(window.__quillFiles.get(".quill/preferences.json")).mainAi === "chatgpt",
    );
    assert.equal(await page.getByTestId("settings-model").inputValue(), "gpt:");
    await saveScreenshot(page, `settings-ai-models-${theme}`);
    assert.deepEqual(pageErrors, []);
    await context.close();
  });
}

test("sign-out asks first and cancelling keeps the sign-in", async () => {
  const { page, context } = await openEngines("light");
  await page.evaluate(() => (window.__quillTools.claudeIn = true));
  await page.getByTestId("settings-nav-tutor").click();
  await page.getByTestId("settings-nav-engines").click();
  await page.getByTestId("claude-logout").click();
  await page.getByTestId("claude-logout-no").click();
  assert.equal(await page.getByTestId("claude-account").textContent(), "ann@example.com");
  await page.getByTestId("claude-logout").click();
  await page.getByTestId("claude-logout-yes").click();
  await page.getByTestId("cli-login-claude").waitFor();
  await context.close();
});
