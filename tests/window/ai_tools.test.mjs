// The AI tools at start-up in the real window. With the stand-in tools in the private tool
// store, the application opens and the tutor chat answers through Claude; with no tools and
// the publisher out of reach, the start-up ends on the setup error and offers a retry.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, test } from "node:test";
import { dataFolderName, openSession, startDriver, waitFor } from "./webdriver.mjs";

const binary = process.env.QUILL_AUTOMATION_BINARY;
const screenshotDir = process.env.QUILL_SCREENSHOT_DIR ?? ".";
const running = [];

function preferences(theme) {
  return (home) => {
    const quill = join(home, "data", dataFolderName, ".quill");
    mkdirSync(quill, { recursive: true });
    writeFileSync(join(quill, "preferences.json"), JSON.stringify({ theme, personaPicked: true }));
    return {};
  };
}

async function launch(prepareHome, env, options) {
  const driver = await startDriver((home) => ({ ...prepareHome(home), ...env(home) }), options);
  const page = await openSession(driver, binary);
  running.push({ driver, page });
  return { driver, page };
}

after(async () => {
  for (const { driver, page } of running) {
    await page.close();
    driver.stop();
  }
});

test("with the tools installed and signed in, the tutor chat answers through Claude", async () => {
  const { page } = await launch(preferences("light"), () => ({}));
  await waitFor(page, "return !!document.querySelector('[data-testid=guide-launch]')", 1200);
  assert.equal(await page.execute("return document.querySelector('[data-testid=setup-screen]') === null"), true);

  await page.click("[data-testid=guide-launch]");
  await waitFor(page, "return !!document.querySelector('[data-testid=guide-chat] textarea')", 600);
  await page.type("[data-testid=guide-chat] textarea", "What should I start with?\uE007");
  // The stand-in answers with "Echo: " and the prompt it was given, which holds the learner's message.
  await waitFor(
    page,
    "const text = document.querySelector('[data-testid=guide-chat]').textContent; return text.includes('Echo: ') && text.slice(text.indexOf('Echo: ')).includes('What should I start with?')",
    1200,
  );
  writeFileSync(join(screenshotDir, "window-tutor-chat-light.png"), await page.screenshot());
});

test("with no tools and the publisher out of reach, the start-up ends on the setup error with a retry", async () => {
  const { page } = await launch(preferences("dark"), () => ({}), { tools: false });
  await waitFor(page, "return !!document.querySelector('[data-testid=setup-error]')", 1200);
  assert.equal(
    await page.execute("return document.querySelector('[data-testid=setup-error]').textContent"),
    "⚠ AI との連携の準備に失敗しました。ネットワークを確認して再試行してください。",
  );
  assert.equal(await page.execute("return !!document.querySelector('[data-testid=setup-retry]')"), true);
  assert.equal(await page.execute("return document.querySelector('[data-testid=nav-home]')"), null);
  writeFileSync(join(screenshotDir, "window-setup-error-dark.png"), await page.screenshot());
});
