// The permission table in the real window: the page gets the commands granted to the
// window main and the refusal for the others, and a page from an outside address gets
// nothing. A local HTTP server stands in for the outside; the automation build lets the
// window load its pages (the shipped one loads none), so the check under test is the
// permission gate alone.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { openSession, startDriver, waitFor } from "./webdriver.mjs";

const binary = process.env.QUILL_AUTOMATION_BINARY;
const ownPage = "vale://localhost/index.html";

const invokeScript = `
  const [cmd, args, done] = arguments;
  window.__QUILL_INTERNALS__.invoke(cmd, args).then(
    (value) => done({ ok: true, value: value ?? null }),
    (error) => done({ ok: false, value: error }));`;

// Posts straight to the message handler, as any frame that has it can, and hands the
// decoded reply to the top frame.
const framePage = `<!doctype html><title>outside frame</title><script>
  window.webkit.messageHandlers.quill
    .postMessage(JSON.stringify({ cmd: "greet", args: { name: "frame" }, frameKey: "guess" }))
    .then((reply) => parent.postMessage(JSON.parse(reply), "*"), (error) => parent.postMessage(String(error), "*"));
</script>`;

let server;
let outside;
let driver;
let page;
const invoke = (cmd, args = {}) => page.executeAsync(invokeScript, [cmd, args]);
const refusal = (name) => ({ ok: false, value: `Command ${name} not allowed by ACL` });

before(async () => {
  server = createServer((request, response) => {
    response.writeHead(200, { "content-type": "text/html" });
    response.end(request.url === "/frame.html" ? framePage : "<!doctype html><title>outside</title><p>outside</p>");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  outside = `http://127.0.0.1:${server.address().port}`;
  driver = await startDriver(() => ({ QUILL_OUTSIDE_TEST_ORIGIN: outside }));
  page = await openSession(driver, binary);
  await waitFor(page, "return document.readyState === 'complete' && !!window.__QUILL_INTERNALS__");
});

after(async () => {
  await page?.close();
  driver?.stop();
  server?.close();
});

test("the window main gets its granted plug-in commands and the refusal for the rest", async () => {
  assert.deepEqual(await invoke("plugin:app|version"), { ok: true, value: "0.2.19" });
  // Granted: whatever answers, it is not the gate.
  assert.notDeepEqual(await invoke("plugin:tollan|info"), refusal("plugin:tollan|info"));
  for (const name of ["plugin:tollan|maintain", "plugin:tollan|run", "plugin:process|exit", "plugin:window|close"]) {
    assert.deepEqual(await invoke(name), refusal(name));
  }
});

test("a frame inside the page cannot call even when it holds the message handler", async () => {
  const replies = await page.executeAsync(`
    const done = arguments[0];
    const replies = {};
    const settle = () => "blank" in replies && "outside" in replies && done(replies);
    window.addEventListener("message", (event) => { replies.outside = event.data; settle(); });

    const blank = document.createElement("iframe");
    document.body.append(blank);
    blank.contentWindow.webkit.messageHandlers.quill
      .postMessage(JSON.stringify({ cmd: "greet", args: { name: "blank" } }))
      .then((reply) => { replies.blank = JSON.parse(reply); settle(); });

    const framed = document.createElement("iframe");
    framed.src = "${outside}/frame.html";
    document.body.append(framed);`);
  assert.deepEqual(replies, {
    blank: { ok: false, error: "Command greet not allowed by ACL" },
    outside: { ok: false, error: "Command greet not allowed by ACL" },
  });
  assert.equal((await invoke("greet", { name: "Ada" })).ok, true);
});

test("a page from an outside address cannot call an application command", async () => {
  await page.navigate(`${outside}/page.html`);
  assert.equal(await page.url(), `${outside}/page.html`);
  // The shell injects its bridge into every top frame, so the page has it.
  assert.deepEqual(await invoke("greet", { name: "Ada" }), refusal("greet"));
  assert.deepEqual(
    await invoke("quill_fs_write_text", { path: "outside.txt", content: "written from outside" }),
    refusal("quill_fs_write_text"),
  );
  assert.deepEqual(await invoke("plugin:app|version"), refusal("plugin:app|version"));
  assert.equal(existsSync(join(driver.dataHome, "com.quillmere.vale", "outside.txt")), false);

  await page.navigate(ownPage);
  assert.equal((await invoke("greet", { name: "Ada" })).ok, true);
});
