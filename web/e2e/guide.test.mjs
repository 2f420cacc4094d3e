// The guide chat in a browser, over made-up guides and a chat whose replies the test advances
// step by step, on the guide showcase page.
import { test } from "node:test";
import assert from "node:assert/strict";
import { browserSession, saveScreenshot } from "./harness.mjs";

const session = browserSession({ showcase: "guide-showcase" });

// Outside addresses reach window.open when the page runs outside the desktop shell; record them.
function recordOpenedAddresses() {
  window.__opened = [];
  window.open = (url) => {
    window.__opened.push(String(url));
    return null;
  };
}

// Waits until the element shows exactly this text (React renders after the event that changed it).
const shows = (locator, text) => locator.filter({ hasText: new RegExp(`^${text}$`) }).waitFor();

const step = (page, name, arg) => page.evaluate(([name, arg]) => window.__guideShowcase[name](arg), [name, arg]);

test("the guide chat sends a starter, shows thinking dots while pending and streams the reply", async () => {
  const { page, context, outsideRequests, pageErrors } = await session.open({
    hooks: recordOpenedAddresses,
  });
  const panel = page.getByTestId("guide-chat");
  await panel.waitFor();
  await page.getByTestId("guide-starter").nth(1).click();
  await panel.getByTestId("chat-message").filter({ hasText: "今日は何から始める？" }).waitFor();
  await page.getByTestId("guide-starters").waitFor({ state: "detached" });
  await shows(page.getByTestId("thinking"), "考え中…");

  await step(page, "stage", "生成中");
  await shows(page.getByTestId("thinking"), "生成中");
  await saveScreenshot(page, "guide-chat-thinking");

  await step(page, "stream", "まずは [弱点ドリル](quill:page/weakness) から。\n\n| 項目 | 回数 |\n| --- | --- |\n");
  await step(
    page,
    "stream",
    "| Part 5 | 10 |\n\n- [x] 語彙\n- [ ] ~~長文~~\n\n<b>raw</b> と [ETS](https://www.ets.org/toeic)、[次](next.html)",
  );
  const streaming = page.getByTestId("chat-pending");
  await shows(streaming.locator("td").first(), "Part 5");
  assert.equal(await page.getByTestId("thinking").count(), 0);
  assert.equal(await page.getByTestId("guide-send").count(), 0, "a stop button stands in for send while pending");
  await page.getByTestId("guide-stop").waitFor();

  await step(page, "finish");
  const reply = panel.locator('[data-testid="chat-message"][data-role="assistant"]');
  await reply.waitFor();
  await page.getByTestId("chat-pending").waitFor({ state: "detached" });
  assert.equal(await reply.locator("input[type=checkbox]:checked").count(), 1);
  assert.equal(await reply.locator("del").textContent(), "長文");
  assert.match(await reply.textContent(), /<b>raw<\/b>/);
  assert.equal(await reply.locator("b").count(), 0);
  await saveScreenshot(page, "guide-chat-reply");

  await reply.getByTestId("app-link-weakness").click();
  await shows(page.getByTestId("showcase-page"), "weakness");

  const here = page.url();
  await reply.getByRole("link", { name: "ETS" }).click();
  assert.deepEqual(await page.evaluate(() => window.__opened), ["https://www.ets.org/toeic"]);
  assert.equal(await reply.getByRole("link", { name: "次" }).count(), 0, "a relative address is no link");
  assert.equal(page.url(), here);
  assert.equal(context.pages().length, 1);

  await page.getByTestId("chat-rate-up").click();
  await page.getByTestId("chat-rate").filter({ hasText: "ありがとうございます" }).waitFor();
  assert.equal(await page.getByTestId("chat-rate-down").isDisabled(), true);

  const input = await page
    .getByTestId("guide-input")
    .evaluate((area) => [parseFloat(getComputedStyle(area).lineHeight), parseFloat(getComputedStyle(area).fontSize)]);
  assert.ok(Math.abs(input[0] - input[1] * 1.6) < 0.5, `the input's lines are 1.6 high (${input})`);

  await page.getByTestId("guide-input").fill("ありがとう");
  await page.getByTestId("guide-input").press("Enter");
  await panel.getByTestId("chat-message").filter({ hasText: "ありがとう" }).first().waitFor();
  await page.getByTestId("thinking").waitFor();
  assert.equal(await page.getByTestId("guide-input").inputValue(), "");

  // A long reply fills the body; scrolled up, closed and opened again, the panel shows its end.
  await step(page, "stream", Array.from({ length: 30 }, (_, line) => `${line + 1}. 手順`).join("\n"));
  await step(page, "finish");
  await page.locator(".vu-guide-chat .vu-thread-body").evaluate((body) => body.scrollTo({ top: 0 }));
  await page.waitForFunction(() => document.querySelector(".vu-guide-chat .vu-thread-body").scrollTop === 0);
  await page.keyboard.press("Escape");
  await panel.waitFor({ state: "detached" });
  await page.getByTestId("guide-launch").click();
  await panel.waitFor();
  const gap = await page
    .locator(".vu-guide-chat .vu-thread-body")
    .evaluate((body) => body.scrollHeight - body.scrollTop - body.clientHeight);
  assert.ok(gap < 1, `the body is scrolled to its end (${gap} px left)`);

  assert.deepEqual(outsideRequests, []);
  assert.deepEqual(pageErrors, []);
  await context.close();
});

test("guides switch from the panel's menu; without pictures the glyph stands in", async () => {
  const { page, context, pageErrors } = await session.open();
  await page.getByTestId("guide-chat").waitFor();
  assert.equal(await page.getByTestId("guide-chat-name").textContent(), "案内");
  assert.equal(await page.getByTestId("guide-launch-name").textContent(), "AI");
  assert.equal(await page.getByTestId("guide-face").count(), 0);
  assert.equal(await page.locator(".vu-guide-switcher .vu-guide-avatar.vu-none").textContent(), "✦");

  await page.getByTestId("guide-switcher").click();
  const menu = page.getByTestId("guide-menu");
  await menu.waitFor();
  const box = await menu.boundingBox();
  assert.ok(box.x >= 8 && box.x + box.width <= 1200 - 8, "the menu stays inside the window");
  await saveScreenshot(page, "guide-menu");
  await page.locator('[data-testid="guide-menu-option"][data-id="toma"]').click();
  await menu.waitFor({ state: "detached" });
  await shows(page.getByTestId("guide-chat-name"), "Toma");
  assert.equal(await page.locator(".vu-guide-switcher .vu-guide-avatar").textContent(), "☀");

  await page.locator('[data-testid="guide-option"][data-id="mira"]').click();
  await page.getByTestId("guide-face").nth(1).waitFor();
  assert.equal(await page.getByTestId("guide-face").count(), 2, "the launcher and the switcher show the face");

  await page.keyboard.press("Escape");
  await page.getByTestId("guide-chat").waitFor({ state: "detached" });
  assert.equal(await page.getByTestId("guide-launch").getAttribute("aria-expanded"), "false");
  await page.getByTestId("guide-launch").click();
  await page.getByTestId("guide-chat").waitFor();
  assert.deepEqual(pageErrors, []);
  await context.close();
});
