// Google sign-in in the real application against the local stand-ins: the shell's loopback
// listener waits for the redirect, the system opener (a stand-in on PATH) hands the sign-in
// address to Chromium, where the stand-in provider's page is filled in; then the account card
// shows the account, and deleting it through the web service signs the window out. Signing out
// leaves no token in any file of the data root, and what the application writes there is private.
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import { startCloudBackend } from "../../stand-ins/cloud-backend/server.mjs";
import { startWebService } from "../../stand-ins/web-service/server.mjs";
import { dataFolderName, openSession, startDriver, waitFor } from "./webdriver.mjs";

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

/** The `index`th address the system opener was asked to open. */
async function openedAddress(index = 0) {
  const log = join(driver.home, "opened.log");
  for (let attempt = 0; attempt < 600; attempt += 1) {
    if (existsSync(log)) {
      const line = readFileSync(log, "utf8").trim().split("\n")[index];
      if (line) return line;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error("the sign-in address was never opened");
}

const text = (testId) => `return document.querySelector('[data-testid=${testId}]')?.textContent ?? null`;

before(async () => {
  backend = await startCloudBackend({ allowedOrigins: [appOrigin] });
  service = await startWebService({
    allowedOrigins: [appOrigin],
    cloudBackend: backend,
  });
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

/** Signs in from the account card with the `index`th sign-in address; answers the address shown. */
async function signIn(index, address) {
  await waitFor(page, "return !!document.querySelector('[data-testid=account-signin]:not([disabled])')");
  await page.click("[data-testid=account-signin]");
  const opened = await openedAddress(index);
  assert.ok(opened.startsWith(`${backend.url}/auth/v1/authorize?`), opened);
  const tab = await browser.newPage();
  await tab.goto(opened);
  await tab.getByTestId("provider-email").fill(address);
  await tab.getByTestId("provider-allow").click();
  await tab.getByText("サインインが完了しました").waitFor();
  await tab.close();
  return waitFor(page, text("account-email"), 600);
}

/** Every file and folder under `folder`, links not followed. */
function entriesUnder(folder) {
  return readdirSync(folder, { withFileTypes: true, recursive: true }).map((entry) =>
    join(entry.parentPath, entry.name),
  );
}

/** The files under `root` holding any of `tokens` as UTF-8 or UTF-16 in either byte order, once each. */
function filesHolding(root, tokens) {
  const holding = new Set();
  for (const path of entriesUnder(root)) {
    // The database's shared-memory file comes and goes while the application runs.
    if (!statSync(path, { throwIfNoEntry: false })?.isFile()) continue;
    let bytes;
    try {
      bytes = readFileSync(path);
    } catch {
      continue;
    }
    for (const token of tokens) {
      const utf16 = Buffer.from(token, "utf16le");
      if (bytes.includes(Buffer.from(token, "utf8"))) holding.add(`${path} (utf8)`);
      if (bytes.includes(utf16) || bytes.includes(Buffer.from(utf16).swap16())) holding.add(`${path} (utf16)`);
    }
  }
  return [...holding];
}

test("sign in from the account card, see the account, and delete it", async () => {
  await waitFor(page, "return !!document.querySelector('[data-testid=account-button]')");
  await page.click("[data-testid=account-button]");
  await page.click("[data-testid=open-settings]");

  const email = await signIn(0, "window@example.com");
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

test("signing out leaves no token in any file of the data root, and what is written there is private", async () => {
  const root = join(driver.home, "data", dataFolderName);
  assert.equal(await signIn(1, "leaving@example.com"), "leaving@example.com");
  // The session as the auth client keeps it: the tokens to look for once signed out.
  const stored = Object.values(JSON.parse(readFileSync(join(root, ".quill/account/session.json"), "utf8")));
  const session = JSON.parse(stored.find((value) => value.includes("refresh_token")));
  const tokens = [session.access_token, session.refresh_token];
  assert.ok(tokens.every((token) => typeof token === "string" && token.length >= 16));

  // The stand-in tools were put in place by the test; everything else the application made.
  const made = entriesUnder(join(root, ".quill"));
  assert.ok(made.some((path) => path.endsWith("session.json")));
  for (const path of [root, ...made]) {
    const info = statSync(path, { throwIfNoEntry: false });
    if (!info) continue;
    const expected = info.isDirectory() ? 0o700 : 0o600;
    assert.equal((info.mode & 0o777).toString(8), expected.toString(8), path);
  }

  // The search finds the tokens where they are while signed in.
  assert.deepEqual(filesHolding(root, tokens), [`${join(root, ".quill/account/session.json")} (utf8)`]);
  await page.click("[data-testid=account-signout]");
  await waitFor(page, "return !!document.querySelector('[data-testid=account-signin]')", 600);
  assert.deepEqual(filesHolding(root, tokens), []);
});
