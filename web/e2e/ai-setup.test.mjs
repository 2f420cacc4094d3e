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
      // A test may hold the install until it ends it.
      await window.__quillInstallHeld;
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

// Event subscriptions kept by name, so a test can send what the tool plug-in would.
function keepListeners() {
  window.__quillListeners = new Map();
  window.__quillBridgeListen = async (event, handler) => {
    window.__quillListeners.set(event, handler);
    return () => {};
  };
}

// Neither tool at start-up, so the page installs Claude Code itself; that install runs until the test ends it.
function noToolsAndAHeldInstall() {
  const held = new Promise((resolve) => (window.__quillEndInstall = () => resolve(true)));
  const install = () => {
    window.__quillInstallStarted = true;
    return held;
  };
  Object.assign(window.__quillClaudeBackendMock, { present: async () => false, install });
  window.__quillCodexMock = {
    info: async () => ({ present: false, path: null, version: null, hostPresent: false }),
    installing: async () => false,
    status: async () => ({ loggedIn: false, email: null }),
  };
}

const machine = (files, ...more) =>
  [`(${desktopMachine})(${JSON.stringify(files)});`, ...more.map((hook) => `(${hook})();`)].join("\n");

const sendProgress = (page, progress) =>
  page.evaluate((payload) => window.__quillListeners.get("tollan://install-progress")(payload), progress);

async function openEngines(theme) {
  const files = { ".quill/preferences.json": JSON.stringify({ theme }) };
  const opened = await session.open({ hooks: machine(files, keepListeners) });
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

for (const theme of ["light", "dark"]) {
  test(`a tool's download shows on the setup screen and on its account card while it installs (${theme})`, async () => {
    const files = { ".quill/preferences.json": JSON.stringify({ theme }) };
    const setup = await session.open({ hooks: machine(files, keepListeners, noToolsAndAHeldInstall) });
    await setup.page.getByTestId("setup-loading").waitFor();
    await setup.page.waitForFunction(() => window.__quillInstallStarted === true, null, { timeout: 15_000 });
    await sendProgress(setup.page, { tool: "claude", received: 62_500_000, total: 250_000_000 });
    const line = setup.page.getByTestId("cli-download-claude");
    await line.waitFor();
    assert.equal(await line.textContent(), "ダウンロード中… 62.5 / 250 MB");
    await saveScreenshot(setup.page, `setup-downloading-${theme}`);
    assert.deepEqual(setup.pageErrors, []);
    await setup.context.close();

    const { page, context, pageErrors } = await openEngines(theme);
    await page.evaluate(() => {
      window.__quillInstallHeld = new Promise((resolve) => (window.__quillEndInstall = resolve));
    });
    await page.getByTestId("cli-install-codex").click();
    await page.getByTestId("cli-preparing-codex").waitFor();
    await sendProgress(page, { tool: "codex", received: 90_000_000, total: 150_000_000 });
    await page.getByTestId("cli-download-codex").waitFor();
    assert.equal(await page.getByTestId("cli-download-codex").textContent(), "ダウンロード中… 90 / 150 MB");
    await saveScreenshot(page, `settings-ai-accounts-downloading-${theme}`);
    await page.evaluate(() => window.__quillEndInstall());
    await page.getByTestId("cli-login-codex").waitFor();
    assert.equal(await page.getByTestId("cli-download-codex").count(), 0);
    assert.deepEqual(pageErrors, []);
    await context.close();
  });
}
