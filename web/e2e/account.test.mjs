// Google sign-in end to end against the local stand-ins: the page asks the cloud backend for the
// sign-in address, a fake system opener hands it to Chromium, the stand-in provider's page is
// filled in, its redirect reaches a loopback listener, and the page exchanges the code with its
// own verifier. Then the account card, both themes, and the deletion through the web service.
import { test } from "node:test";
import assert from "node:assert/strict";
import { browserSession, saveScreenshot, signInStandIns } from "./harness.mjs";

const session = browserSession();
const standIns = signInStandIns(session);

async function openSignedOutSettings() {
  const opened = await standIns.open();
  await opened.page.getByTestId("account-button").click();
  await opened.page.getByTestId("open-settings").click();
  await opened.page.getByTestId("account-card").waitFor();
  return opened;
}

async function setTheme(page, theme) {
  await page.getByTestId("settings-nav-display").click();
  await page.getByTestId(`theme-${theme}`).click();
  await page.getByTestId("settings-nav-account").click();
}

test("sign in with the provider's page, see the account, and delete it", async () => {
  const { page, context, providerPages, pageErrors, outsideRequests } = await openSignedOutSettings();
  assert.equal(await page.getByTestId("account-badge").textContent(), "未サインイン");

  await page.getByTestId("account-signin").click();
  await page.getByTestId("signin-pending-banner").waitFor();
  await page.getByTestId("signin-copy-url").waitFor();
  await saveScreenshot(page, "account-signin-pending-light");

  const provider = await standIns.providerPage(providerPages);
  assert.ok(provider.url().startsWith(`${standIns.backend.url}/auth/v1/authorize?`), provider.url());
  await standIns.atProvider(providerPages, { email: "learner@example.com", name: "Quill Learner" });

  await page.getByTestId("account-email").waitFor();
  assert.equal(await page.getByTestId("account-email").textContent(), "learner@example.com");
  assert.equal(await page.getByTestId("account-badge").textContent(), "サインイン済み");
  assert.equal(await page.getByTestId("signin-pending-banner").count(), 0);
  assert.equal(await page.getByTestId("footer-name").textContent(), "Quill Learner");
  const { rows } = await standIns.backend.db.query("select id from auth.users where email = $1", [
    "learner@example.com",
  ]);
  assert.equal(rows.length, 1);
  const recorded = await page.evaluate(() => [...window.__quillFiles.values()].join(""));
  assert.match(recorded, /"type":"account_signed_in"/);

  await page.getByTestId("account-delete-open").click();
  await saveScreenshot(page, "account-signed-in-light");
  await setTheme(page, "dark");
  await page.getByTestId("account-delete-open").click();
  await saveScreenshot(page, "account-signed-in-dark");

  await page.getByTestId("account-delete-confirm-button").click();
  await page.getByTestId("account-signin").waitFor();
  assert.equal(await page.getByTestId("account-badge").textContent(), "未サインイン");
  assert.deepEqual(standIns.service.deleted, [rows[0].id]);
  const left = await standIns.backend.db.query("select count(*)::int as n from auth.users where id = $1", [rows[0].id]);
  assert.equal(left.rows[0].n, 0);
  await saveScreenshot(page, "account-signed-out-dark");

  assert.deepEqual(pageErrors, []);
  assert.deepEqual(outsideRequests, []);
  await context.close();
});

test("cancelling while the browser step runs ends the sign-in without an error", async () => {
  const { page, context, providerPages, pageErrors } = await openSignedOutSettings();
  await page.getByTestId("account-signin").click();
  // The browser step has begun once the provider's page is open; the listener waits by then.
  await standIns.providerPage(providerPages);
  await page.getByTestId("signin-cancel").click();
  await page.getByTestId("signin-pending-banner").waitFor({ state: "detached" });
  assert.equal(await page.getByTestId("account-error").count(), 0);
  assert.equal(await page.getByTestId("account-signin").isEnabled(), true);
  assert.equal(providerPages.length, 1);
  assert.deepEqual(pageErrors, []);
  await context.close();
});
