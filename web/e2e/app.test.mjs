import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { serveDist, launchBrowser, openPage, saveScreenshot } from "./harness.mjs";

let server;
let browser;
before(async () => {
  server = await serveDist();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

test("the built page mounts without errors or outside requests", async () => {
  const { page, context, outsideRequests, pageErrors } = await openPage(browser, server.origin);
  await page.getByTestId("app-root").waitFor();
  await saveScreenshot(page, "app-root");
  assert.deepEqual(pageErrors, []);
  assert.deepEqual(outsideRequests, []);
  await context.close();
});
