import { test } from "node:test";
import assert from "node:assert/strict";
import { browserSession, desktopMachine, saveScreenshot } from "./harness.mjs";

const session = browserSession();

/**
 * The desktop machine running version 0.2.19 with the updater replaced: each check takes the next
 * answer of `checks` (an update, null, or {fail: detail}); an install waits until the test reports
 * progress and ends it through `__quillUpdater`; a restart fails while `restartFails` says so.
 */
function updaterMachine({ files, checks }) {
  return {
    content: `(${desktopMachine})(${JSON.stringify(files)});
      window.__quillAppVersionMock = "0.2.19";
      const checks = ${JSON.stringify(checks)};
      const updater = (window.__quillUpdater = { checks: 0, restarts: 0, restartFails: true });
      window.__quillAppUpdaterMock = {
        async check() {
          const answer = checks[Math.min(updater.checks, checks.length - 1)];
          updater.checks += 1;
          if (answer && answer.fail) throw answer.fail;
          return answer;
        },
        install(onProgress) {
          updater.progress = onProgress;
          return new Promise((resolve, reject) => Object.assign(updater, { finish: resolve, failInstall: reject }));
        },
        async relaunch() {
          updater.restarts += 1;
          if (updater.restartFails) throw "could not start the new executable";
        },
      };`,
  };
}

const update = { version: "0.2.20", notes: "聞き取りの練習を速くしました。", date: "2026-12-16T00:00:00Z" };
const preferences = (theme, extra = {}) => ({
  ".quill/preferences.json": JSON.stringify({ theme, personaPicked: true, introducedVersion: "0.2.19", ...extra }),
});
const storedPreferences = (page) =>
  page.evaluate(() => JSON.parse(window.__quillFiles.get(".quill/preferences.json") ?? "null"));

/** Waits until the element of the test id reads exactly `text`. */
function waitForText(page, testId, text) {
  return page.waitForFunction(
    ([id, expected]) => document.querySelector(`[data-testid="${id}"]`)?.innerText === expected,
    [testId, text],
  );
}

async function openAbout(page) {
  await page.getByTestId("account-button").click();
  await page.getByTestId("open-settings").click();
  await page.getByTestId("settings-nav-about").click();
}

for (const theme of ["light", "dark"]) {
  test(`${theme} theme: the banner offers the update, shows the download and, when the restart fails, waits with a restart button`, async () => {
    const { page, context, pageErrors } = await session.open({
      hooks: updaterMachine({ files: preferences(theme), checks: [update] }),
    });
    const banner = page.getByTestId("update-banner");
    await banner.waitFor({ timeout: 60_000 });
    assert.equal(await banner.getAttribute("role"), "status");
    assert.equal(await banner.locator(".vu-update-banner-text").innerText(), "新しい版 0.2.20 があります。");
    assert.equal(await banner.getByRole("button").count(), 1);
    const install = page.getByTestId("update-banner-install");
    assert.equal(await install.innerText(), "更新して再起動");
    await saveScreenshot(page, `app-update-banner-${theme}`);

    await install.click();
    await waitForText(page, "update-banner-install", "ダウンロード中…");
    assert.equal(await install.isDisabled(), true);
    await page.evaluate(() => window.__quillUpdater.progress(0.424));
    await waitForText(page, "update-banner-install", "ダウンロード中…（42%）");
    await saveScreenshot(page, `app-update-banner-downloading-${theme}`);

    await page.evaluate(() => window.__quillUpdater.finish());
    const restart = page.getByTestId("update-banner-restart");
    await restart.waitFor();
    assert.match(await banner.innerText(), /0\.2\.20 を入れました/);
    assert.equal(
      (await page.getByTestId("update-banner-restart-error").innerText()).trim(),
      "再起動できませんでした: アプリを閉じて、もう一度開いてください。",
    );
    assert.doesNotMatch(await banner.innerText(), /更新に失敗しました/);
    await saveScreenshot(page, `app-update-banner-restart-${theme}`);

    await page.evaluate(() => (window.__quillUpdater.restartFails = false));
    await restart.click();
    await page.waitForFunction(() => window.__quillUpdater.restarts === 2);
    await page.getByTestId("update-banner-restart-error").waitFor({ state: "detached" });
    assert.deepEqual(pageErrors, []);
    await context.close();
  });

  test(`${theme} theme: the settings show the running version, the offered update and the release history`, async () => {
    const { page, context } = await session.open({
      hooks: updaterMachine({ files: preferences(theme), checks: [update] }),
    });
    await page.getByTestId("update-banner").waitFor({ timeout: 60_000 });
    await openAbout(page);
    const card = page.getByTestId("app-update-card");
    assert.equal(await card.getByTestId("app-update-version").innerText(), "0.2.19");
    const available = card.getByTestId("app-update-available");
    assert.match(await available.innerText(), /新しい版 0\.2\.20 があります。/);
    assert.match(await available.innerText(), /聞き取りの練習を速くしました。/);
    assert.equal(await card.getByTestId("app-update-check").count(), 0);
    await page.getByTestId("app-update-settings").scrollIntoViewIfNeeded();
    await saveScreenshot(page, `app-update-card-${theme}`);

    // An install that fails is told in the card and the banner, and the update stays offered.
    await card.getByTestId("app-update-install").click();
    await page.evaluate(() => window.__quillUpdater.failInstall("signature does not match"));
    await card.getByTestId("app-update-error").waitFor();
    assert.equal(
      await card.getByTestId("app-update-error").innerText(),
      "更新に失敗しました: ダウンロードまたは入れ替えがうまくいきませんでした。もう一度お試しください。",
    );
    assert.match(
      await page.getByTestId("update-banner").locator(".vu-update-error").innerText(),
      /更新に失敗しました: ダウンロードまたは入れ替え/,
    );
    assert.equal(await card.getByTestId("app-update-install").innerText(), "更新して再起動");

    const history = page.getByTestId("release-history-card");
    const items = history.getByTestId("release-history-item");
    assert.equal(await items.count(), 20);
    assert.deepEqual((await items.evaluateAll((nodes) => nodes.map((node) => node.dataset.version))).slice(0, 3), [
      "0.2.19",
      "0.2.18",
      "0.2.17",
    ]);
    const current = history.locator('[data-version="0.2.19"]');
    assert.equal(await current.evaluate((node) => node.open), true);
    assert.equal(await current.getByTestId("release-history-current").innerText(), "いまの版");
    assert.equal(await history.locator("details[open]").count(), 1);
    assert.ok((await current.getByTestId("release-note-body").locator("li").count()) > 0);
    await history.scrollIntoViewIfNeeded();
    await saveScreenshot(page, `app-update-release-history-${theme}`);
    await context.close();
  });

  test(`${theme} theme: a build without the key to trust updates says so in the learner's words`, async () => {
    const { page, context } = await session.open({
      hooks: updaterMachine({
        files: preferences(theme),
        checks: [null, { fail: "no update key is built in, so no update can be trusted" }],
      }),
    });
    await openAbout(page);
    await page.waitForFunction(() => window.__quillUpdater.checks === 1);
    await page.getByTestId("app-update-check").click();
    const error = page.getByTestId("app-update-error");
    await error.waitFor();
    assert.equal(await error.innerText(), "更新を確かめられませんでした: このビルドは自動では更新しません。");
    assert.doesNotMatch(await page.getByTestId("app-update-card").innerText(), /[A-Za-z]{3,}/);
    await page.getByTestId("app-update-settings").scrollIntoViewIfNeeded();
    await saveScreenshot(page, `app-update-no-key-${theme}`);
    await context.close();
  });

  test(`${theme} theme: after an update the what's-new banner shows the note once, until it is closed`, async () => {
    const { page, context } = await session.open({
      hooks: updaterMachine({ files: preferences(theme, { introducedVersion: "0.2.18" }), checks: [null] }),
    });
    const banner = page.getByTestId("whats-new-banner");
    await banner.waitFor({ timeout: 60_000 });
    assert.match(await banner.innerText(), /0\.2\.19 に更新しました。/);
    assert.equal(await page.getByTestId("update-banner").count(), 0);
    const toggle = page.getByTestId("whats-new-toggle");
    assert.equal(await toggle.innerText(), "新しくできたこと");
    await toggle.click();
    await waitForText(page, "whats-new-toggle", "たたむ");
    assert.match(await banner.getByTestId("release-note-body").innerText(), /新しい版を確かめて/);
    await saveScreenshot(page, `app-update-whats-new-${theme}`);

    await page.getByTestId("whats-new-close").click();
    await banner.waitFor({ state: "detached" });
    await page.waitForFunction(
      () => JSON.parse(window.__quillFiles.get(".quill/preferences.json")).introducedVersion === "0.2.19",
    );
    assert.equal((await storedPreferences(page)).theme, theme);
    await context.close();
  });
}

test("a first start records the running version without a banner, and the card checks on demand", async () => {
  const { page, context, pageErrors } = await session.open({
    hooks: updaterMachine({ files: {}, checks: [null, { fail: "the feed did not answer" }, null] }),
  });
  await page.waitForFunction(() => window.__quillFiles.has(".quill/preferences.json"), null, { timeout: 60_000 });
  assert.equal((await storedPreferences(page)).introducedVersion, "0.2.19");
  assert.equal(await page.getByTestId("whats-new-banner").count(), 0);

  await openAbout(page);
  const latest = page.getByTestId("app-update-latest");
  await page.waitForFunction(() => window.__quillUpdater.checks === 1);
  assert.match(await latest.innerText(), /^最新の版です（.+ に確かめました）$/);
  const check = page.getByTestId("app-update-check");
  assert.equal(await check.innerText(), "確認する");

  await check.click();
  const error = page.getByTestId("app-update-error");
  await error.waitFor();
  assert.equal(
    await error.innerText(),
    "更新を確かめられませんでした: 更新の確認先につながりませんでした。ネットワークを確認して、もう一度お試しください。",
  );
  assert.equal(await page.getByTestId("update-banner").count(), 0);

  await check.click();
  await page.waitForFunction(() => window.__quillUpdater.checks === 3);
  await error.waitFor({ state: "detached" });
  assert.deepEqual(pageErrors, []);
  await context.close();
});
