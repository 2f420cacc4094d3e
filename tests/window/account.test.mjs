// Google sign-in in the real application against the local stand-ins: the shell's loopback
// listener waits for the redirect, the system opener (a stand-in on PATH) hands the sign-in
// address to Chromium, where the stand-in provider's page is filled in; then the account card
// shows the account, and deleting it through the web service signs the window out.
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import { startCloudBackend } from "../../stand-ins/cloud-backend/server.mjs";
import { startWebService } from "../../stand-ins/web-service/server.mjs";
import { openSession, startDriver, waitFor } from "./webdriver.mjs";

const binary = process.env.QUILL_AUTOMATION_BINARY;
const screenshotDir = process.env.QUILL_SCREENSHOT_DIR ?? ".";
const webRoot = fileURLToPath(new URL("../../web/", import.meta.url));
const { chromium } = createRequire(join(webRoot, "package.json"))("playwright-core");
const appOrigin = "vale://localhost";

let backend;
let service;
let driver;
let page;
let browser;

function freePort() {
  return new Promise((resolve) => {
    const probe = createServer().listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// The system opener: logs the address it is asked to open.
function fakeOpener(home) {
  const bin = join(home, "bin");
  mkdirSync(bin);
  writeFileSync(join(bin, "xdg-open"), `#!/bin/sh\necho "$1" >> '${join(home, "opened.log")}'\n`);
  chmodSync(join(bin, "xdg-open"), 0o755);
  return { PATH: `${bin}:${process.env.PATH}` };
}

async function openedAddress() {
  const log = join(driver.home, "opened.log");
  for (let attempt = 0; attempt < 600; attempt += 1) {
    if (existsSync(log)) {
      const line = readFileSync(log, "utf8").trim().split("\n")[0];
      if (line) return line;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error("the sign-in address was never opened");
}

const text = (testId) => `return document.querySelector('[data-testid=${testId}]')?.textContent ?? null`;

before(async () => {
  backend = await startCloudBackend({ allowedOrigins: [appOrigin] });
  service = await startWebService({ allowedOrigins: [appOrigin], cloudBackend: backend });
  const settings = {
    cloudBackendUrl: backend.url,
    cloudBackendKey: backend.publishableKey,
    webServiceOrigin: service.url,
    signInPort: await freePort(),
  };
  driver = await startDriver((home) => ({
    ...fakeOpener(home),
    QUILL_TEST_PAGE_SCRIPT: `window.__quillServiceSettings = ${JSON.stringify(settings)};`,
  }));
  page = await openSession(driver, binary);
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
  });
});

after(async () => {
  await browser?.close();
  await page?.close();
  driver?.stop();
  await service?.stop();
  await backend?.stop();
});

test("sign in from the account card, see the account, and delete it", async () => {
  await waitFor(page, "return !!document.querySelector('[data-testid=account-button]')");
  await page.click("[data-testid=account-button]");
  await page.click("[data-testid=open-settings]");
  await waitFor(page, "return !!document.querySelector('[data-testid=account-signin]:not([disabled])')");
  await page.click("[data-testid=account-signin]");

  const address = await openedAddress();
  assert.ok(address.startsWith(`${backend.url}/auth/v1/authorize?`), address);
  const tab = await browser.newPage();
  await tab.goto(address);
  await tab.getByTestId("provider-email").fill("window@example.com");
  await tab.getByTestId("provider-allow").click();
  await tab.getByText("サインインが完了しました").waitFor();
  await tab.close();

  const email = await waitFor(page, text("account-email"), 600);
  assert.equal(email, "window@example.com");
  assert.equal(await page.execute(text("account-badge")), "サインイン済み");
  writeFileSync(join(screenshotDir, "window-account-signed-in.png"), await page.screenshot());

  const { rows } = await backend.db.query("select id from auth.users where email = $1", ["window@example.com"]);
  assert.equal(rows.length, 1);
  await page.click("[data-testid=account-delete-open]");
  await page.click("[data-testid=account-delete-confirm-button]");
  await waitFor(page, "return !!document.querySelector('[data-testid=account-signin]')", 600);
  assert.deepEqual(service.deleted, [rows[0].id]);
  const left = await backend.db.query("select count(*)::int as n from auth.users where id = $1", [rows[0].id]);
  assert.equal(left.rows[0].n, 0);
});
