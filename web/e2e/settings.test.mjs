import { test } from "node:test";
import assert from "node:assert/strict";
import { browserSession, desktopMachine, saveScreenshot } from "./harness.mjs";

const sections = ["account", "data", "tutor", "engines", "display", "about"];

const session = browserSession();

async function openSettings(files = {}) {
  const opened = await session.open({ hooks: desktopMachine, hookArg: files });
  const { page } = opened;
  await page.getByTestId("account-button").click();
  await page.getByTestId("open-settings").click();
  await page.getByTestId("settings").waitFor();
  return opened;
}

const storedPreferences = (page) =>
  page.evaluate(() => JSON.parse(window.__quillFiles.get(".quill/preferences.json") ?? "null"));

test("the settings page opens on the account section and switches sections", async () => {
  const { page, context, pageErrors } = await openSettings();
  const section = page.getByTestId("settings-section");
  assert.equal(await section.getAttribute("data-section"), "account");
  assert.equal(await page.getByTestId("settings-nav-account").getAttribute("aria-current"), "page");
  for (const id of sections) {
    await page.getByTestId(`settings-nav-${id}`).click();
    assert.equal(await section.getAttribute("data-section"), id);
  }
  assert.deepEqual(pageErrors, []);
  await context.close();
});

test("the theme card switches light and dark at once and stores the choice", async () => {
  const { page, context } = await openSettings();
  await page.getByTestId("settings-nav-display").click();
  const order = await page
    .locator('[data-testid^="theme-"][role="radio"]')
    .evaluateAll((buttons) => buttons.map((button) => button.dataset.testid));
  assert.deepEqual(order, ["theme-system", "theme-light", "theme-dark"]);
  assert.equal(await page.getByTestId("theme-light").getAttribute("aria-checked"), "true");

  await page.getByTestId("theme-dark").click();
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "dark");
  assert.equal(await page.getByTestId("theme-dark").getAttribute("aria-checked"), "true");
  await page.waitForFunction(() => window.__quillFiles.has(".quill/preferences.json"));
  assert.equal((await storedPreferences(page)).theme, "dark");
  await saveScreenshot(page, "settings-display-dark");

  await page.getByTestId("theme-light").click();
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "light");
  await page.waitForFunction(() => JSON.parse(window.__quillFiles.get(".quill/preferences.json")).theme === "light");
  await saveScreenshot(page, "settings-display-light");
  await context.close();
});

test("Korean and Chinese are listed but cannot be chosen; Japanese brings the app back", async () => {
  const { page, context } = await openSettings({ ".quill/preferences.json": JSON.stringify({ locale: "ko" }) });
  await page.getByTestId("settings-nav-display").click();
  const select = page.getByTestId("settings-locale");
  assert.equal(await select.inputValue(), "ko");
  const disabled = await select
    .locator("option")
    .evaluateAll((options) => options.map((option) => [option.value, option.disabled]));
  assert.deepEqual(disabled, [
    ["ja", false],
    ["ko", true],
    ["zh-TW", true],
  ]);
  await select.selectOption("ja");
  await page.waitForFunction(() => document.documentElement.lang === "ja");
  assert.equal(await page.getByTestId("settings-section").getAttribute("data-section"), "account");
  assert.equal((await storedPreferences(page)).locale, "ja");
  await context.close();
});

test("each legal link opens its one address", async () => {
  const { page, context } = await openSettings();
  await page.getByTestId("settings-nav-about").click();
  for (const name of ["terms", "privacy", "tokushoho"]) await page.getByTestId(`legal-link-${name}`).click();
  const opened = await page.evaluate(() => window.__quillOpened);
  assert.equal(opened.length, 3);
  for (const [index, name] of ["terms", "privacy", "tokushoho"].entries()) {
    assert.match(opened[index], new RegExp(`^https://[^/]+/legal/${name}$`));
  }
  await saveScreenshot(page, "settings-about-light");
  await context.close();
});
