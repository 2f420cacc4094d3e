// Measures the shell against a bare WebKitGTK window with one message handler, both
// driven the same way over WebDriver, and reports the ratios and the memory each takes.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { openSession, startDriver, waitFor } from "../tests/window/webdriver.mjs";
import { formatWeight, heapLogEnvironment, pageWeight } from "./page_weight.mjs";
import { applicationStarted, settle } from "./settle.mjs";
import { windowMemory } from "./window_memory.mjs";

const calls = 1000;
// Start-up varies by tens of milliseconds from launch to launch; the median of more settles it.
const launches = 9;
// Launches of the shell that also show every screen before the memory is read again.
const touredLaunches = 3;

// `started` is the end of the page's own start-up work, after which its round trips and memory are
// measured: the application shows its first screen only once its start-up commands have answered.
const subjects = {
  shell: {
    started: applicationStarted,
    call: "(name) => window.__QUILL_INTERNALS__.invoke('greet', { name })",
  },
  bare: {
    started: "return true",
    call: `(name) => window.webkit.messageHandlers.bench.postMessage(JSON.stringify({ cmd: 'greet', args: { name } }))
             .then((reply) => { const answer = JSON.parse(reply); if (!answer.ok) throw answer.error; return answer.value; })`,
  },
};
// The bare window showing a copy of the application's first screen without its script, which the
// memory targets are read against: from the second launch on, once the first made the copy.
const copy = { started: "return true" };

// Every page of the side bar in turn, each given time to load and draw. Driven one click per call,
// as the whole tour would outlast the driver's script time-out.
const screenPauseMs = 1500;

async function visitEveryScreen(page) {
  const ids = await page.execute(
    "return [...document.querySelectorAll('[data-testid^=\"nav-\"]')].map((item) => item.dataset.testid)",
  );
  for (const id of ids) {
    await page.execute(`document.querySelector('[data-testid="${id}"]')?.click()`);
    await new Promise((resolve) => setTimeout(resolve, screenPauseMs));
  }
}

const formatSplit = (split) =>
  `${split.total.toFixed(0)} MB (UI ${split.ui.toFixed(0)}, web ${split.web.toFixed(0)}, ` +
  `network ${split.network.toFixed(0)}, other ${split.other.toFixed(0)}; private ${split.private.toFixed(0)})`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Start-up is timed to the first render, the engine's first paint of content, the same mark in both
// windows. The page is asked how long ago that was, so a page still busy after it paints (as the
// application is, reading its modules) is not timed to when it next answers, and a late poll costs
// nothing.
const sinceFirstPaint =
  "const paint = performance.getEntriesByName('first-contentful-paint')[0];" +
  "return paint ? { since: performance.now() - paint.startTime } : null";
const paintAttempts = 600; // half a minute of polls

// What the first screen weighs as a page alone, without the script that drew it and without the
// shell: its markup as drawn, with the style sheet, fonts and pictures it names read from the built
// web files, shown in the bare window. The memory targets are read beside it.
const webFiles = new URL("../web/dist/", import.meta.url).href;
const markupWithoutScript = `
  const copy = document.documentElement.cloneNode(true);
  for (const element of copy.querySelectorAll("script, link[rel=modulepreload]")) element.remove();
  // A page read from a file is an origin of its own, which a request in CORS mode may not read from.
  for (const element of copy.querySelectorAll("[crossorigin]")) element.removeAttribute("crossorigin");
  for (const [selector, name] of [["[src]", "src"], ["link[href]", "href"]])
    for (const element of copy.querySelectorAll(selector))
      element.setAttribute(name, new URL(element.getAttribute(name), location.href).href);
  return { origin: location.origin, markup: "<!doctype html>" + copy.outerHTML };`;

// Written into the driver's temporary home, which goes with it.
async function screenCopy(page, driver) {
  const { origin, markup } = await page.execute(markupWithoutScript);
  const file = join(driver.home, "first-screen.html");
  writeFileSync(file, markup.replaceAll(`${origin}/`, webFiles));
  return file;
}

async function startUp(driver, binary, args = []) {
  const started = performance.now();
  const page = await openSession(driver, binary, args);
  const { since } = await waitFor(page, sinceFirstPaint, paintAttempts);
  return { page, elapsed: performance.now() - started - since };
}

async function roundTrip(page, subject) {
  await settle(page, subject.started);
  const perCall = await page.executeAsync(`
    const done = arguments[0];
    const call = ${subject.call};
    (async () => {
      await call("warm-up");
      const started = performance.now();
      for (let i = 0; i < ${calls}; i += 1) await call("bench");
      done((performance.now() - started) / ${calls});
    })().catch((error) => done(String(error)));`);
  if (typeof perCall !== "number") throw new Error(`command round trip failed: ${perCall}`);
  return perCall;
}

/** Starts each subject a few times and times its calls; answers rows for the summary table. */
export async function shellMeasures(appBinary, bareBinary) {
  const binaries = { shell: appBinary, bare: bareBinary };
  const driver = await startDriver(() => heapLogEnvironment);
  try {
    // Launches alternate between the subjects, so a busier spell of the machine weighs on both alike.
    // Memory is read once the page has settled; the shell's again after every screen was shown,
    // on the last launches only, as the tour takes a while.
    const samples = Object.fromEntries(
      Object.keys(subjects).map((name) => [name, { startUps: [], roundTrips: [], memory: [], visited: [] }]),
    );
    const copyMemory = [];
    let copyFile = null;
    const weighed = async (page, binary, logFrom) => ({
      ...windowMemory(binary),
      weight: await pageWeight(page, binary, driver, logFrom),
    });
    for (let launch = 0; launch < launches; launch += 1) {
      for (const [name, subject] of Object.entries(subjects)) {
        const logFrom = driver.log().length;
        const { page, elapsed } = await startUp(driver, binaries[name]);
        samples[name].startUps.push(elapsed);
        samples[name].roundTrips.push(await roundTrip(page, subject));
        samples[name].memory.push(await weighed(page, binaries[name], logFrom));
        if (name === "shell" && copyFile === null) copyFile = await screenCopy(page, driver);
        if (name === "shell" && launch >= launches - touredLaunches) {
          await visitEveryScreen(page);
          await settle(page, subject.started);
          samples[name].visited.push(await weighed(page, binaries[name], logFrom));
        }
        await page.close();
      }
      if (launch === 0) continue;
      const logFrom = driver.log().length;
      const { page } = await startUp(driver, bareBinary, [copyFile]);
      await settle(page, copy.started);
      copyMemory.push(await weighed(page, bareBinary, logFrom));
      await page.close();
    }
    const byTotal = (splits) => [...splits].sort((a, b) => a.total - b.total)[Math.floor(splits.length / 2)];
    const report = (what, split, count) => {
      console.log(`${what} ${formatSplit(split)} (median of ${count})`);
      console.log(`  its web process: ${formatWeight(split.weight)}`);
    };
    const results = {};
    for (const [name, { startUps, roundTrips, memory, visited }] of Object.entries(samples)) {
      results[name] = { startUp: median(startUps), roundTrip: median(roundTrips), memory: byTotal(memory) };
      console.log(
        `${name}: start-up to first render ${results[name].startUp.toFixed(1)} ms, ` +
          `command round trip ${(results[name].roundTrip * 1000).toFixed(1)} µs (median of ${launches})`,
      );
      report(`${name}: memory after start`, results[name].memory, launches);
      if (visited.length > 0) {
        results[name].visited = byTotal(visited);
        report(`${name}: memory after every screen`, results[name].visited, visited.length);
      }
    }
    const floor = byTotal(copyMemory);
    report("bare showing the first screen without script: memory", floor, copyMemory.length);
    const ratio = (key) => results.shell[key] / results.bare[key];
    const overStart = results.shell.memory.total - floor.total;
    const overVisited = results.shell.visited.total - floor.total;
    const plusMb = (value) => `${value >= 0 ? "+" : "−"}${Math.abs(value).toFixed(0)} MB`;
    return [
      { measure: "command round trip, shell ÷ bare", result: `${ratio("roundTrip").toFixed(2)}×`, target: "≤ 1.5×", met: ratio("roundTrip") <= 1.5 },
      { measure: "start-up, shell ÷ bare", result: `${ratio("startUp").toFixed(2)}×`, target: "≤ 1.15×", met: ratio("startUp") <= 1.15 },
      { measure: "memory after start, shell − first screen without script (PSS)", result: plusMb(overStart), target: "≤ +35 MB", met: overStart <= 35 },
      { measure: "memory after every screen, shell − first screen without script (PSS)", result: plusMb(overVisited), target: "≤ +50 MB", met: overVisited <= 50 },
      { measure: "memory after start, first screen without script in bare − bare (PSS)", result: plusMb(floor.total - results.bare.memory.total), target: "none: the page alone" },
    ];
  } finally {
    driver.stop();
  }
}
