import { test } from "node:test";
import assert from "node:assert/strict";
import { browserSession, desktopMachine, saveScreenshot } from "./harness.mjs";

const session = browserSession();

const crashLine = JSON.stringify({
  location: "src/app/main.cpp:42",
  message: "index out of range in /home/taro/notes",
  ts: "2026-03-10T08:00:00Z",
});

/** The desktop machine with the uploads taken by the page's telemetry hook into `__quillTelemetrySent`. */
function machineWithUploads(files) {
  return {
    content: `(${desktopMachine})(${JSON.stringify(files)});
      window.__quillTelemetrySent = [];
      window.__quillTelemetryMock = (envelope) => {
        window.__quillTelemetrySent.push({ envelope, crashFile: window.__quillFiles.get(".quill/telemetry/crash.jsonl") });
        return "ok";
      };`,
  };
}

test("a crash line left by the shell is sent as a panic signal, and leaves its file only after the outbox is saved", async () => {
  const { page, context, pageErrors } = await session.open({
    hooks: machineWithUploads({ ".quill/telemetry/crash.jsonl": `${crashLine}\n` }),
  });
  await page.waitForFunction(() => window.__quillFiles.get(".quill/telemetry/crash.jsonl") === "", null, {
    timeout: 60_000,
  });
  const saved = await page.evaluate(() => JSON.parse(window.__quillFiles.get(".quill/telemetry/outbox.json")));
  assert.ok(saved.signals.some((signal) => signal.name === "error" && signal.props.kind === "panic"));

  // The first flush runs ten seconds after start.
  await page.waitForFunction(() => window.__quillTelemetrySent.length > 0, null, { timeout: 60_000 });
  const [{ envelope }] = await page.evaluate(() => window.__quillTelemetrySent);
  const panic = envelope.signals.find((signal) => signal.name === "error");
  assert.deepEqual(
    { kind: panic.props.kind, message: panic.props.message, stack: panic.props.stack },
    { kind: "panic", message: "index out of range in ~/notes", stack: "src/app/main.cpp:42" },
  );
  assert.equal(envelope.v, 1);
  assert.match(envelope.installId, /^[a-z0-9]{20}$/);
  assert.deepEqual(pageErrors, []);
  await context.close();
});

for (const theme of ["light", "dark"]) {
  test(`the statistics card in the ${theme} theme shows the install id and turning it off is stored`, async () => {
    const { page, context } = await session.open({
      hooks: machineWithUploads({ ".quill/preferences.json": JSON.stringify({ theme }) }),
    });
    await page.getByTestId("account-button").click();
    await page.getByTestId("open-settings").click();
    await page.getByTestId("settings-nav-data").click();
    const card = page.getByTestId("telemetry-card");
    await card.waitFor();
    await page.waitForFunction(() => window.__quillFiles.has(".quill/telemetry/install.json"), null, {
      timeout: 60_000,
    });
    // The id appears once the card renders again after start.
    await page.getByTestId("settings-nav-display").click();
    await page.getByTestId("settings-nav-data").click();
    const installId = await page.evaluate(
      () => JSON.parse(window.__quillFiles.get(".quill/telemetry/install.json")).installId,
    );
    assert.match(await page.getByTestId("telemetry-install-id").innerText(), new RegExp(installId));
    await card.scrollIntoViewIfNeeded();
    await saveScreenshot(page, `settings-telemetry-${theme}`);

    const box = page.getByTestId("settings-telemetry");
    assert.equal(await box.isChecked(), true);
    await box.click();
    await page.waitForFunction(
      () => JSON.parse(window.__quillFiles.get(".quill/preferences.json") ?? "{}").telemetry === false,
      null,
      { timeout: 30_000 },
    );
    assert.equal(await box.isChecked(), false);
    await context.close();
  });
}
