// Google sign-in end to end against the local stand-ins: the page asks the cloud backend for the
// sign-in address, a fake system opener hands it to Chromium, the stand-in provider's page is
// filled in, its redirect reaches a loopback listener, and the page exchanges the code with its
// own verifier. Then the account card, both themes, and the deletion through the web service.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { startCloudBackend } from "../../stand-ins/cloud-backend/server.mjs";
import { startWebService } from "../../stand-ins/web-service/server.mjs";
import { browserSession, desktopMachine, saveScreenshot } from "./harness.mjs";

const session = browserSession();
let backend;
let service;

before(async () => {
  backend = await startCloudBackend();
  service = await startWebService({ cloudBackend: backend });
  backend.allowOrigin(session.origin);
  service.allowOrigin(session.origin);
});
after(async () => {
  await service?.stop();
  await backend?.stop();
});

function freePort() {
  return new Promise((resolve) => {
    const probe = createServer().listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

/**
 * The loopback side of the redirect as the shell's listener gives it: one GET of /auth/callback on
 * 127.0.0.1, answered with a small page; resolves with the request target, rejects when cancelled.
 */
function loopbackListener() {
  let server;
  let reject;
  return {
    wait: (port) =>
      new Promise((resolve, fail) => {
        reject = fail;
        server = createServer((request, response) => {
          if (request.method !== "GET" || !request.url.startsWith("/auth/callback")) {
            response.writeHead(404).end();
            return;
          }
          response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" }).end("<p>done</p>");
          server.close();
          resolve(request.url);
        });
        server.once("error", (error) => fail(String(error)));
        server.listen(port, "127.0.0.1");
      }),
    cancel: () => {
      server?.close();
      reject?.("サインインをキャンセルしました");
    },
  };
}

// Runs in the page before its scripts: the service settings, and the listener and the system
// opener handed to the test through exposed functions.
function accountHooks(settings) {
  window.__quillServiceSettings = settings;
  const machine = window.__quillBridgeMock;
  window.__quillBridgeMock = async (command, args) => {
    if (command === "quill_oauth_wait_callback") return window.__quillOauthWait(args.port);
    if (command === "quill_oauth_cancel") return window.__quillOauthCancel();
    return machine(command, args);
  };
  window.open = (url) => {
    void window.__quillOpenInBrowser(String(url));
    return null;
  };
}

async function openSignedOutSettings() {
  const signInPort = await freePort();
  const settings = {
    cloudBackendUrl: backend.url,
    cloudBackendKey: backend.publishableKey,
    webServiceOrigin: service.url,
    signInPort,
  };
  const opened = await session.open({
    hooks: `(${desktopMachine})({}); (${accountHooks})(${JSON.stringify(settings)});`,
    allowOrigins: [backend.url, service.url, `http://127.0.0.1:${signInPort}`],
  });
  const listener = loopbackListener();
  const providerPages = [];
  await opened.page.exposeFunction("__quillOauthWait", listener.wait);
  await opened.page.exposeFunction("__quillOauthCancel", listener.cancel);
  await opened.page.exposeFunction("__quillOpenInBrowser", async (url) => {
    const tab = await opened.context.newPage();
    await tab.goto(url);
    providerPages.push(tab);
  });
  await opened.page.getByTestId("account-button").click();
  await opened.page.getByTestId("open-settings").click();
  await opened.page.getByTestId("account-card").waitFor();
  return { ...opened, providerPages, signInPort };
}

async function openedProviderPage(providerPages) {
  for (let waited = 0; providerPages.length === 0; waited += 20) {
    assert.ok(waited < 60_000, "the sign-in address was never opened");
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return providerPages[0];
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

  const provider = await openedProviderPage(providerPages);
  assert.ok(provider.url().startsWith(`${backend.url}/auth/v1/authorize?`), provider.url());
  await provider.getByTestId("provider-email").fill("learner@example.com");
  await provider.getByTestId("provider-name").fill("Quill Learner");
  await provider.getByTestId("provider-allow").click();
  await provider.getByText("done").waitFor();

  await page.getByTestId("account-email").waitFor();
  assert.equal(await page.getByTestId("account-email").textContent(), "learner@example.com");
  assert.equal(await page.getByTestId("account-badge").textContent(), "サインイン済み");
  assert.equal(await page.getByTestId("signin-pending-banner").count(), 0);
  assert.equal(await page.getByTestId("footer-name").textContent(), "Quill Learner");
  const { rows } = await backend.db.query("select id from auth.users where email = $1", ["learner@example.com"]);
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
  assert.deepEqual(service.deleted, [rows[0].id]);
  const left = await backend.db.query("select count(*)::int as n from auth.users where id = $1", [rows[0].id]);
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
  await openedProviderPage(providerPages);
  await page.getByTestId("signin-cancel").click();
  await page.getByTestId("signin-pending-banner").waitFor({ state: "detached" });
  assert.equal(await page.getByTestId("account-error").count(), 0);
  assert.equal(await page.getByTestId("account-signin").isEnabled(), true);
  assert.equal(providerPages.length, 1);
  assert.deepEqual(pageErrors, []);
  await context.close();
});
