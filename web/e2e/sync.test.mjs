// Announcements and the study-record sync end to end against the local stand-ins: the bell over the
// web service's list, and two computers signed in to one account converging on the same record
// through the cloud backend.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { startCloudBackend } from "../../stand-ins/cloud-backend/server.mjs";
import { startWebService } from "../../stand-ins/web-service/server.mjs";
import { auditFiles, browserSession, desktopMachine, saveScreenshot } from "./harness.mjs";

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

// The shell's loopback listener for the sign-in redirect, and the system opener, handed to the test.
function syncHooks(settings) {
  window.__quillServiceSettings = settings;
  // The announcements come from the web-service stand-in, not the desktop machine's empty list.
  delete window.__quillAnnouncementsMock;
  const machine = window.__quillBridgeMock;
  window.__quillBridgeMock = async (command, args) => {
    if (command === "quill_oauth_wait_callback") return window.__quillOauthWait(args.port);
    if (command === "quill_oauth_cancel") return null;
    return machine(command, args);
  };
  window.open = (url) => {
    void window.__quillOpenInBrowser(String(url));
    return null;
  };
}

function waitForCallback(port) {
  return new Promise((resolve, fail) => {
    const server = createServer((request, response) => {
      if (!request.url.startsWith("/auth/callback")) return void response.writeHead(404).end();
      response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" }).end("<p>done</p>");
      server.close();
      resolve(request.url);
    });
    server.once("error", (error) => fail(String(error)));
    server.listen(port, "127.0.0.1");
  });
}

async function openComputer(files) {
  const signInPort = await freePort();
  const settings = {
    cloudBackendUrl: backend.url,
    cloudBackendKey: backend.publishableKey,
    webServiceOrigin: service.url,
    signInPort,
  };
  const opened = await session.open({
    hooks: `(${desktopMachine})(${JSON.stringify(files)}); (${syncHooks})(${JSON.stringify(settings)});`,
    allowOrigins: [backend.url, service.url, `http://127.0.0.1:${signInPort}`],
  });
  const providerPages = [];
  await opened.page.exposeFunction("__quillOauthWait", waitForCallback);
  await opened.page.exposeFunction("__quillOpenInBrowser", async (url) => {
    const tab = await opened.context.newPage();
    await tab.goto(url);
    providerPages.push(tab);
  });
  return { ...opened, providerPages };
}

async function signIn({ page, providerPages }, email) {
  await page.getByTestId("account-button").click();
  await page.getByTestId("open-settings").click();
  await page.getByTestId("account-signin").click();
  for (let waited = 0; providerPages.length === 0; waited += 20) {
    assert.ok(waited < 60_000, "the sign-in address was never opened");
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  const provider = providerPages[0];
  await provider.getByTestId("provider-email").fill(email);
  await provider.getByTestId("provider-name").fill("Sync Learner");
  await provider.getByTestId("provider-allow").click();
  await page.getByTestId("account-email").waitFor();
  await page.getByTestId("settings-nav-data").click();
}

const localIds = (page) =>
  page.evaluate(() =>
    [...window.__quillFiles.entries()]
      .filter(([path]) => path.startsWith(".quill/audit/"))
      .flatMap(([, text]) => text.split("\n").filter(Boolean))
      .map((line) => JSON.parse(line))
      .map((event) => event.id)
      .filter((id) => /^(first|second)-/.test(id))
      .sort(),
  );

const answer = (id, ts) => ({
  id,
  ts,
  context: "study",
  type: "answer_recorded",
  taskId: null,
  sessionId: null,
  payload: { correct: true },
});

test("the bell shows the web service's announcements, marks them read and keeps them for offline starts", async () => {
  const { page, context, pageErrors } = await openComputer({});
  await page.getByTestId("announcement-bell").waitFor();
  assert.equal(await page.getByTestId("announcement-unread").textContent(), "2");
  await page.getByTestId("announcement-bell").click();
  await page.getByTestId("announcement-list").waitFor();
  assert.equal(await page.getByTestId("announcement-item").count(), 2);
  assert.match(await page.getByTestId("announcement-item").first().textContent(), /重要/);
  await saveScreenshot(page, "announcements-light");
  await page.keyboard.press("Escape");
  await page.getByTestId("announcement-list").waitFor({ state: "detached" });
  assert.equal(await page.getByTestId("announcement-unread").count(), 0);

  const cached = await page.evaluate(() => window.__quillFiles.get(".quill/announcements/latest.json"));
  assert.deepEqual(
    JSON.parse(cached).items.map((item) => item.id),
    ["welcome-2026", "maintenance-notice"],
  );
  await page.getByTestId("account-button").click();
  await page.getByTestId("open-settings").click();
  await page.getByTestId("settings-nav-display").click();
  await page.getByTestId("theme-dark").click();
  await page.getByTestId("announcement-bell").click();
  await page.getByTestId("announcement-list").waitFor();
  await saveScreenshot(page, "announcements-dark");
  assert.deepEqual(pageErrors, []);
  await context.close();
});

test("two computers signed in to one account converge on the same record", async () => {
  const email = "sync-learner@example.com";
  const first = await openComputer(
    auditFiles([answer("first-1", "2026-03-01T09:00:00Z"), answer("first-2", "2026-03-02T09:00:00Z")]),
  );
  await signIn(first, email);
  // Nothing else is on this computer, so consent is given by itself and the first sync follows.
  await first.page.getByTestId("learning-sync-status").filter({ hasText: "最後に保存" }).waitFor({ timeout: 60_000 });
  assert.equal(await first.page.getByTestId("settings-learning-sync").isChecked(), true);
  await saveScreenshot(first.page, "learning-sync-card-light");

  const second = await openComputer(auditFiles([answer("second-1", "2026-03-03T09:00:00Z")]));
  await signIn(second, email);
  await second.page.getByTestId("learning-sync-status").filter({ hasText: "最後に保存" }).waitFor({ timeout: 60_000 });
  assert.deepEqual(await localIds(second.page), ["first-1", "first-2", "second-1"]);

  await first.page.getByTestId("learning-sync-now").click();
  for (let waited = 0; ; waited += 50) {
    const ids = await localIds(first.page);
    if (ids.length === 3) {
      assert.deepEqual(ids, ["first-1", "first-2", "second-1"]);
      break;
    }
    assert.ok(waited < 60_000, `the first computer never received the second's event: ${ids}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  const { rows } = await backend.db.query(
    "select e.id from public.quill_events e join auth.users u on u.id = e.user_id where u.email = $1 order by e.id",
    [email],
  );
  assert.deepEqual(
    rows.map((row) => row.id).filter((id) => /^(first|second)-/.test(id)),
    ["first-1", "first-2", "second-1"],
  );

  await first.page.getByTestId("settings-nav-display").click();
  await first.page.getByTestId("theme-dark").click();
  await first.page.getByTestId("settings-nav-data").click();
  await saveScreenshot(first.page, "learning-sync-card-dark");
  assert.deepEqual(first.pageErrors, []);
  assert.deepEqual(second.pageErrors, []);
  await first.context.close();
  await second.context.close();
});
