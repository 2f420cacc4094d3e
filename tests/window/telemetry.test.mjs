// Usage telemetry in the real application: a crash line that the shell left before start-up is
// turned into a signal, saved in the outbox before the line leaves its file, and uploaded to the
// web-service stand-in.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startWebService } from "../../stand-ins/web-service/server.mjs";
import { openSession, startDriver } from "./webdriver.mjs";

const binary = process.env.QUILL_AUTOMATION_BINARY;
const appOrigin = "vale://localhost";
const crashLine = JSON.stringify({
  location: "src/main.cpp:42",
  message: "index out of range",
  ts: "2026-03-10T08:00:00Z",
});

let service;
let driver;
let page;

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const telemetryFile = (name) =>
  join(driver.dataHome, "com.quillmere.vale", ".quill", "telemetry", name);
const readJson = (path) => {
  try {
    return JSON.parse(readFileSync(path, "utf8"));
  } catch {
    return null;
  }
};
const isPanic = (signal) =>
  signal.name === "error" && signal.props.kind === "panic";

before(async () => {
  service = await startWebService({ allowedOrigins: [appOrigin] });
  driver = await startDriver((home) => {
    const folder = join(
      home,
      "data",
      "com.quillmere.vale",
      ".quill",
      "telemetry",
    );
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "crash.jsonl"), `${crashLine}\n`);
    return {
      QUILL_TEST_PAGE_SCRIPT: `window.__quillServiceSettings = ${JSON.stringify({ webServiceOrigin: service.url })};`,
    };
  });
  page = await openSession(driver, binary);
});

after(async () => {
  await page?.close();
  driver?.stop();
  await service?.stop();
});

test("a crash line written before start-up reaches the web service, and leaves its file only once saved", async () => {
  const uploaded = () =>
    service.telemetry.flatMap((envelope) => envelope.signals).filter(isPanic);
  // Waits on the files with a generous ceiling: the first upload runs ten seconds after start.
  let emptiedWhileKept = null;
  for (
    let attempt = 0;
    attempt < 2400 && uploaded().length === 0;
    attempt += 1
  ) {
    if (emptiedWhileKept === null && existsSync(telemetryFile("crash.jsonl"))) {
      if (readFileSync(telemetryFile("crash.jsonl"), "utf8") === "") {
        const outbox = readJson(telemetryFile("outbox.json"));
        emptiedWhileKept =
          Boolean(outbox?.signals?.some(isPanic)) || uploaded().length > 0;
      }
    }
    await pause(50);
  }
  const [panic] = uploaded();
  assert.ok(panic, "no panic signal reached the web service");
  assert.deepEqual(
    { message: panic.props.message, stack: panic.props.stack },
    { message: "index out of range", stack: "src/main.cpp:42" },
  );
  assert.notEqual(
    emptiedWhileKept,
    false,
    "the crash line left its file before its signal was saved",
  );
  assert.equal(readFileSync(telemetryFile("crash.jsonl"), "utf8"), "");
  const [envelope] = service.telemetry;
  assert.equal(envelope.v, 1);
  assert.match(envelope.installId, /^[a-z0-9]{20}$/);
  assert.equal(
    readJson(telemetryFile("install.json"))?.installId,
    envelope.installId,
  );
});
