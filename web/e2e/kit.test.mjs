// The kit frame in a browser, on the kit showcase page: both themes, the resize handle, and fonts
// from the page's own assets.
import { test } from "node:test";
import assert from "node:assert/strict";
import { browserSession, saveScreenshot } from "./harness.mjs";

const session = browserSession({ showcase: "kit-showcase" });

const colourOf = (page, selector, property) =>
  page
    .locator(selector)
    .first()
    .evaluate((element, name) => getComputedStyle(element)[name], property);

test("the kit frame renders in both themes with its fonts from the page's own assets", async () => {
  const { page, context, outsideRequests, pageErrors } = await session.open();
  await page.getByTestId("sidebar").waitFor();
  const loadedFamilies = await page.evaluate(async () => {
    await document.fonts.ready;
    return [...document.fonts]
      .filter((face) => face.status === "loaded")
      .map((face) => face.family.replaceAll('"', ""));
  });
  assert.ok(loadedFamilies.includes("Zen Kaku Gothic New"), "the Japanese face loaded");
  assert.ok(loadedFamilies.includes("Marcellus"), "the wordmark face loaded");

  assert.equal(await colourOf(page, ".vu-sidebar", "backgroundColor"), "rgb(239, 233, 221)");
  assert.equal(await page.getByTestId("nav-home").getAttribute("aria-current"), "page");
  await saveScreenshot(page, "kit-frame-light");

  await page.getByTestId("showcase-theme-dark").click();
  assert.equal(await colourOf(page, ".vu-sidebar", "backgroundColor"), "rgb(35, 43, 79)");
  assert.equal(await colourOf(page, ".vu-button:not(.vu-primary)", "backgroundColor"), "rgb(26, 33, 64)");
  assert.equal(await colourOf(page, ".vu-button:not(.vu-primary)", "color"), "rgb(236, 230, 216)");
  assert.equal(await colourOf(page, ".vu-md-pre", "backgroundColor"), "rgb(31, 35, 48)", "code blocks stay dark");
  await page.getByTestId("account-button").click();
  await page.getByTestId("account-menu").waitFor();
  await saveScreenshot(page, "kit-frame-dark");

  const fontRequests = await page.evaluate(() =>
    performance
      .getEntriesByType("resource")
      .map((entry) => entry.name)
      .filter((url) => /\.woff2?$/.test(url)),
  );
  assert.ok(fontRequests.length > 0, "the page asked for its fonts");
  for (const url of fontRequests) {
    assert.ok(url.startsWith(`${session.origin}/assets/`) && url.endsWith(".woff2"), url);
  }
  assert.deepEqual(outsideRequests, []);
  assert.deepEqual(pageErrors, []);
  await context.close();
});

test("kit rules win over utilities, and the kit stays light when only the system is dark", async () => {
  const { page, context } = await session.open();
  await page.emulateMedia({ colorScheme: "dark" });
  await page.getByTestId("sidebar").waitFor();
  const padding = await page.evaluate(() => {
    const probe = document.createElement("button");
    probe.className = "vu-button p-8";
    document.body.append(probe);
    return getComputedStyle(probe).paddingLeft;
  });
  assert.equal(padding, "12px");
  assert.equal(await colourOf(page, ".vu-button:not(.vu-primary)", "backgroundColor"), "rgb(255, 253, 248)");
  assert.equal(await colourOf(page, ".vu-md-pre", "backgroundColor"), "rgb(31, 35, 48)");
  await context.close();
});

test("the resize handle drags within the frame and folds to the rail", async () => {
  const { page, context } = await session.open();
  const handle = page.getByTestId("sidebar-resizer");
  await handle.waitFor();
  const box = await handle.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + 200);
  await page.mouse.down();
  await page.mouse.move(600, box.y + 200, { steps: 4 });
  assert.equal(await handle.getAttribute("aria-valuenow"), "420");
  await page.mouse.up();
  assert.equal(Math.round((await page.getByTestId("sidebar").boundingBox()).width), 420);

  await handle.focus();
  await page.keyboard.press("ArrowLeft");
  assert.equal(await handle.getAttribute("aria-valuenow"), "404");

  await page.getByTestId("sidebar-collapse").click();
  assert.equal(Math.round((await page.getByTestId("sidebar").boundingBox()).width), 56);
  assert.equal(await page.getByTestId("sidebar-open").getAttribute("title"), "サイドバーを開く（Ctrl+B）");
  await saveScreenshot(page, "kit-frame-rail");
  await context.close();
});

test("short windows tighten the sidebar and narrow ones stack the settings sections", async () => {
  const layout = async (viewport) => {
    const { page, context } = await session.open({ viewport });
    await page.getByTestId("sidebar").waitFor();
    const styles = await page.evaluate(() => {
      const probe = document.createElement("div");
      probe.className = "vu-settings-layout";
      probe.append(document.createElement("nav"), document.createElement("section"));
      document.body.append(probe);
      const item = getComputedStyle(document.querySelector(".vu-nav-item"));
      return {
        itemPadding: item.paddingTop,
        navGap: getComputedStyle(document.querySelector(".vu-nav")).rowGap,
        settingsColumns: getComputedStyle(probe).gridTemplateColumns.split(" ").length,
      };
    });
    await context.close();
    return styles;
  };
  assert.deepEqual(await layout({ width: 1200, height: 1000 }), {
    itemPadding: "6px",
    navGap: "8px",
    settingsColumns: 2,
  });
  assert.deepEqual(await layout({ width: 1200, height: 900 }), {
    itemPadding: "4px",
    navGap: "4px",
    settingsColumns: 2,
  });
  assert.deepEqual(await layout({ width: 720, height: 1000 }), {
    itemPadding: "6px",
    navGap: "8px",
    settingsColumns: 1,
  });
});
