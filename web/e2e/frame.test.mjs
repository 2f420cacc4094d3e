import { test } from "node:test";
import assert from "node:assert/strict";
import { browserSession, desktopMachine, saveScreenshot } from "./harness.mjs";

const pages = [
  ["diagnostic", "ライブ診断"],
  ["goal", "目標設定"],
  ["curriculum", "カリキュラム"],
  ["daily", "今日の10問"],
  ["weakness", "弱点ドリル"],
  ["study", "学習ドリル"],
  ["listening", "リスニング"],
  ["quick", "スキマ"],
  ["training", "トレーニング"],
  ["speaking", "スピーキング"],
  ["conversation", "AI会話"],
  ["sprint", "学習サイクル"],
  ["review", "復習"],
  ["debrief", "ふり返り"],
  ["progress", "進捗"],
  ["history", "履歴"],
  ["badges", "バッジ"],
];

const session = browserSession();

test("every navigation entry opens its page and home comes back", async () => {
  const { page, context, outsideRequests, pageErrors } = await session.open({
    hooks: desktopMachine,
    hookArg: {},
  });
  await page.getByTestId("sidebar-nav").waitFor();
  for (const [id, label] of pages) {
    await page.getByTestId(`nav-${id}`).click();
    assert.equal(await page.getByTestId(`nav-${id}`).getAttribute("aria-current"), "page");
    assert.match(await page.getByTestId("page-title").innerText(), new RegExp(label.replace(/[()]/g, "\\$&")));
  }
  await page.getByTestId("nav-home").click();
  assert.equal(await page.getByTestId("page-title").count(), 0);
  assert.deepEqual(pageErrors, []);
  assert.deepEqual(outsideRequests, []);
  await context.close();
});

test("the sidebar folds to its rail with the keyboard shortcut and back", async () => {
  const { page, context } = await session.open({ hooks: desktopMachine, hookArg: {} });
  await page.getByTestId("sidebar-nav").waitFor();
  const frame = page.locator(".vu-app");
  assert.equal(await frame.getAttribute("data-sidebar"), "open");
  await page.keyboard.press("Control+b");
  assert.equal(await frame.getAttribute("data-sidebar"), "rail");
  assert.equal(await page.getByTestId("sidebar-resizer").count(), 0);
  await page.keyboard.press("Control+Shift+b");
  assert.equal(await frame.getAttribute("data-sidebar"), "rail");
  await page.keyboard.press("Control+b");
  assert.equal(await frame.getAttribute("data-sidebar"), "open");
  await context.close();
});

test("dragging the sidebar edge previews and stores a width within 200 to 420", async () => {
  const { page, context } = await session.open({ hooks: desktopMachine, hookArg: {} });
  const handle = page.getByTestId("sidebar-resizer");
  await handle.waitFor();
  const shownWidth = () => page.locator(".vu-app").evaluate((frame) => frame.style.gridTemplateColumns.split(" ")[0]);
  const storedPreferences = () =>
    page.evaluate(() => JSON.parse(window.__quillFiles.get(".quill/preferences.json") ?? "{}"));
  const dragTo = async (x, whileDragging) => {
    const box = await handle.boundingBox();
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + box.width / 2, y);
    await page.mouse.down();
    await page.mouse.move(x, y);
    await whileDragging();
    await page.mouse.up();
  };

  await dragTo(500, async () => assert.equal(await shownWidth(), "420px"));
  await page.waitForFunction(() => window.__quillFiles.has(".quill/preferences.json"));
  assert.equal((await storedPreferences()).sidebarWidth, 420);

  await dragTo(150, async () => assert.equal(await shownWidth(), "200px"));
  await page.waitForFunction(() => !("sidebarWidth" in JSON.parse(window.__quillFiles.get(".quill/preferences.json"))));
  assert.equal(await shownWidth(), "200px");
  await context.close();
});

test("the home frame in both themes", async () => {
  for (const theme of ["light", "dark"]) {
    const { page, context } = await session.open({
      hooks: desktopMachine,
      hookArg: { ".quill/preferences.json": JSON.stringify({ theme }) },
    });
    await page.getByTestId("page-header").waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), theme);
    await page.evaluate(() => document.fonts.ready);
    await saveScreenshot(page, `frame-home-${theme}`);
    await context.close();
  }
});

test("in a plain browser the frame opens at once with default preferences", async () => {
  const { page, context, pageErrors } = await session.open();
  await page.getByTestId("sidebar-nav").waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.hasAttribute("data-theme")), false);
  assert.deepEqual(pageErrors, []);
  await context.close();
});
