// The learner's choices in the real application: a theme picked on the settings page is
// written to preferences.json and is in force again after a restart. The page's very first
// call already finds the data root stored.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, test } from "node:test";
import { openSession, startDriver, waitFor } from "./webdriver.mjs";

const binary = process.env.QUILL_AUTOMATION_BINARY;
const running = [];

async function launch(options, prepareHome) {
  const driver = await startDriver(prepareHome, options);
  const page = await openSession(driver, binary);
  running.push({ driver, page });
  await waitFor(page, "return !!document.querySelector('[data-testid=nav-home]')");
  return { driver, page };
}

async function quit({ driver, page }) {
  await page.close();
  driver.stop();
}

after(async () => {
  for (const app of running) await quit(app).catch(() => {});
});

// Runs before any of the page's own scripts: a write that would land beside the development
// fallback, or fail, if the data root were stored only once the page had loaded.
const firstCall = `window.__QUILL_INTERNALS__.invoke("quill_fs_write_text", { path: ".quill/first-call.txt", content: "early", executable: false });`;

test("a theme chosen in settings is saved and survives a restart", async () => {
  const first = await launch({}, () => ({ QUILL_TEST_PAGE_SCRIPT: firstCall }));
  const appData = join(first.driver.dataHome, "com.quillmere.vale");
  const preferences = join(appData, ".quill", "preferences.json");
  assert.equal(readFileSync(join(appData, ".quill", "first-call.txt"), "utf8"), "early");

  await first.page.click("[data-testid=account-button]");
  await first.page.click("[data-testid=open-settings]");
  await first.page.click("[data-testid=settings-nav-display]");
  await first.page.click("[data-testid=theme-dark]");
  await waitFor(first.page, "return document.documentElement.dataset.theme === 'dark'");

  // The start-up may already have saved the first choice of AI, so this waits for the theme.
  const saysDark = () => existsSync(preferences) && readFileSync(preferences, "utf8").includes('"theme": "dark"');
  for (let attempt = 0; attempt < 100 && !saysDark(); attempt += 1) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  const text = readFileSync(preferences, "utf8");
  const saved = JSON.parse(text);
  assert.equal(saved.theme, "dark");
  assert.equal(text, JSON.stringify(saved, null, 2), "two-space indentation and no line feed at the end");
  await quit(first);

  const second = await launch({ home: first.driver.home });
  await waitFor(second.page, "return document.documentElement.dataset.theme === 'dark'");
});
