// The application update in the real window. The update feed's stand-in offers the next
// version, the automation build one patch later, signed with `minisign` by the key the
// application is started with. The banner offers it and installs it with progress, and the
// restart is checked from outside: the same process now runs the replaced file, which reports
// the new version when it starts.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readlinkSync,
  writeFileSync,
} from "node:fs";
import { get } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { dataFolderName, openSession, startDriver, startUpdateFeed, waitFor } from "./webdriver.mjs";

const binary = process.env.QUILL_AUTOMATION_BINARY;
const nextBinary = process.env.QUILL_AUTOMATION_NEXT_BINARY;
const nextVersion = process.env.QUILL_NEXT_VERSION;
const screenshotDir = process.env.QUILL_SCREENSHOT_DIR ?? ".";
const stops = [];

after(() => {
  for (const stop of stops.reverse()) stop();
});

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const sha256 = (file) => createHash("sha256").update(readFileSync(file)).digest("hex");

// A GET over https trusting the stand-in's own authority.
function fetchText(url, ca) {
  return new Promise((resolve, reject) => {
    get(url, { ca: readFileSync(ca) }, (response) => {
      let text = "";
      response.on("data", (chunk) => (text += chunk));
      response.on("end", () => resolve(text));
    }).on("error", reject);
  });
}

// "<pid> <version>" lines, one per start of the application.
function starts(log) {
  if (!existsSync(log)) return [];
  return readFileSync(log, "utf8")
    .trim()
    .split("\n")
    .filter(Boolean)
    .map((line) => line.split(" "));
}

async function until(condition, what, attempts = 1200) {
  for (let attempt = 0; attempt < attempts; attempt += 1) {
    const value = condition();
    if (value) return value;
    await pause(50);
  }
  throw new Error(`never happened: ${what}`);
}

test("the banner installs the feed's update with progress and the process restarts in place on the new version", async () => {
  assert.ok(nextBinary && nextVersion, "the test needs the next version's automation build");
  const work = mkdtempSync(join(tmpdir(), "quill-update-"));

  // The installed application: a copy the update may replace.
  const app = join(work, "app", "quillmere-vale");
  mkdirSync(join(work, "app"));
  copyFileSync(binary, app);
  chmodSync(app, 0o755);

  // The next version's package, without its debugging sections to keep the download short.
  const name = `quillmere-vale-${nextVersion}-linux-x86_64`;
  const feedRoot = join(work, "feed");
  const packages = join(feedRoot, "packages");
  mkdirSync(packages, { recursive: true });
  const packageFile = join(packages, name);
  execFileSync("objcopy", ["--strip-debug", nextBinary, packageFile]);
  execFileSync("minisign", ["-G", "-W", "-p", join(work, "maker.pub"), "-s", join(work, "maker.key")], {
    stdio: "ignore",
  });
  execFileSync(
    "minisign",
    [
      "-S",
      "-s",
      join(work, "maker.key"),
      "-m",
      packageFile,
      "-x",
      join(work, "package.minisig"),
      "-t",
      `version:${nextVersion} file:${name}`,
    ],
    { stdio: "ignore" },
  );
  writeFileSync(
    join(feedRoot, "feed.json"),
    JSON.stringify({
      version: nextVersion,
      notes: "- 更新のテスト",
      date: "2026-12-17T09:00:00Z",
      // Dripped, so that the download's progress shows for a while.
      url: `{{origin}}/packages/${name}?drip=25`,
      signature: readFileSync(join(work, "package.minisig")).toString("base64"),
    }),
  );
  const feed = await startUpdateFeed(feedRoot, stops);

  const startLog = join(work, "starts.log");
  const driver = await startDriver((home) => {
    const quill = join(home, "data", dataFolderName, ".quill");
    mkdirSync(quill, { recursive: true });
    writeFileSync(
      join(quill, "preferences.json"),
      JSON.stringify({
        theme: "light",
        personaPicked: true,
        introducedVersion: "0.2.19",
      }),
    );
    return {
      QUILL_TEST_UPDATE_FEED: `${feed.origin}/api/app/update/{{target}}/{{arch}}/{{current_version}}`,
      QUILL_TEST_UPDATE_CA: feed.ca,
      QUILL_TEST_UPDATE_PUBKEY: readFileSync(join(work, "maker.pub")).toString("base64"),
      QUILL_TEST_START_LOG: startLog,
    };
  });
  stops.push(() => driver.stop());
  const page = await openSession(driver, app);

  const [[pid, version]] = await until(() => starts(startLog).length === 1 && starts(startLog), "the first start");
  assert.equal(version, "0.2.19");
  assert.equal(readlinkSync(`/proc/${pid}/exe`), app);

  await waitFor(page, "return !!document.querySelector('[data-testid=update-banner-install]')", 1200);
  assert.equal(
    await page.execute(
      "return document.querySelector('[data-testid=update-banner]').textContent.includes(arguments[0])",
      [`新しい版 ${nextVersion} があります。`],
    ),
    true,
  );
  writeFileSync(join(screenshotDir, "window-update-banner-light.png"), await page.screenshot());
  // The feed was asked with its placeholders filled for this machine and the running version.
  const asked = JSON.parse(await fetchText(`${feed.origin}/control/requests`, feed.ca));
  assert.equal(asked[0], "/api/app/update/linux/x86_64/0.2.19");

  await page.click("[data-testid=update-banner-install]");
  const progress = await waitFor(
    page,
    "const text = document.querySelector('[data-testid=update-banner-install]')?.textContent ?? ''; return /ダウンロード中…（\\d+%）/.test(text) && text",
    1200,
  );
  assert.match(progress, /^ダウンロード中…（\d+%）$/);
  writeFileSync(join(screenshotDir, "window-update-progress-light.png"), await page.screenshot());

  // The restart replaces the process image: the same process id starts again from the new file.
  const restarted = await until(() => starts(startLog).length >= 2 && starts(startLog)[1], "the restart", 2400);
  assert.deepEqual(restarted, [pid, nextVersion]);
  assert.equal(readlinkSync(`/proc/${pid}/exe`), app);
  assert.equal(sha256(app), sha256(packageFile));
  await page.close();
});
