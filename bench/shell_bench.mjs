// Measures the shell against a bare WebKitGTK window with one message handler, both
// driven the same way over WebDriver, and reports the ratios and the memory each takes.
import { readFileSync, readdirSync, readlinkSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { openSession, startDriver, waitFor } from "../tests/window/webdriver.mjs";
import { applicationStarted, settle } from "./settle.mjs";

const calls = 1000;
// Start-up varies by tens of milliseconds from launch to launch; the median of more settles it.
const launches = 9;
// Launches of the shell that also show every screen before the memory is read again.
const touredLaunches = 3;
// Launches of the bare window showing a copy of the application's first screen without its script.
const copyLaunches = 3;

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

// The memory of a window is the proportional set size of its UI process and of every process
// under it (the web and network processes, and any sandbox helper), read from /proc.
function processTable() {
  const table = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      // The name is in parentheses and may hold spaces; the fields after it are fixed.
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      table.push({ pid: Number(entry), ppid: Number(fields[1]), started: Number(fields[19]) });
    } catch {
      // gone meanwhile
    }
  }
  return table;
}

function descendants(table, root) {
  const found = [root];
  for (let i = 0; i < found.length; i += 1)
    for (const row of table) if (row.ppid === found[i]) found.push(row.pid);
  return found;
}

const exeOf = (pid) => {
  try {
    return readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return "";
  }
};

// PSS shares each library page among the processes mapping it, so it moves with whatever else
// runs on the machine (other WebKit windows share the engine's libraries); the private pages,
// which no other process maps, do not, and show a change of the page's own weight more steadily.
function memoryMb(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const kb = (field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(rollup)[1]);
    return { pss: kb("Pss") / 1024, private: (kb("Private_Clean") + kb("Private_Dirty")) / 1024 };
  } catch {
    return { pss: 0, private: 0 };
  }
}

function processRole(pid) {
  let name;
  try {
    name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "other"; // a short-lived helper that ended meanwhile, weighing nothing now
  }
  if (name.startsWith("WebKitWebProces")) return "web";
  if (name.startsWith("WebKitNetworkPr")) return "network";
  return "other";
}

/** PSS in MB of the newest window started from `binary` under this process, by process role,
 * and the private memory of all its processes. */
function windowMemory(binary) {
  const table = processTable();
  const target = realpathSync(binary);
  const windows = descendants(table, process.pid)
    .filter((pid) => exeOf(pid) === target)
    .map((pid) => table.find((row) => row.pid === pid))
    .sort((a, b) => b.started - a.started);
  if (windows.length === 0) throw new Error(`no running window of ${binary}`);
  const ui = windows[0].pid;
  const uiMemory = memoryMb(ui);
  const split = { ui: uiMemory.pss, web: 0, network: 0, other: 0, private: uiMemory.private };
  for (const pid of descendants(table, ui).slice(1)) {
    const memory = memoryMb(pid);
    split[processRole(pid)] += memory.pss;
    split.private += memory.private;
  }
  split.total = split.ui + split.web + split.network + split.other;
  return split;
}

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
  const driver = await startDriver();
  try {
    // Launches alternate between the subjects, so a busier spell of the machine weighs on both alike.
    // Memory is read once the page has settled; the shell's again after every screen was shown,
    // on the last launches only, as the tour takes a while.
    const samples = Object.fromEntries(
      Object.keys(subjects).map((name) => [name, { startUps: [], roundTrips: [], memory: [], visited: [] }]),
    );
    let copyFile = null;
    for (let launch = 0; launch < launches; launch += 1) {
      for (const [name, subject] of Object.entries(subjects)) {
        const { page, elapsed } = await startUp(driver, binaries[name]);
        samples[name].startUps.push(elapsed);
        samples[name].roundTrips.push(await roundTrip(page, subject));
        samples[name].memory.push(windowMemory(binaries[name]));
        if (name === "shell" && copyFile === null) copyFile = await screenCopy(page, driver);
        if (name === "shell" && launch >= launches - touredLaunches) {
          await visitEveryScreen(page);
          await settle(page, subject.started);
          samples[name].visited.push(windowMemory(binaries[name]));
        }
        await page.close();
      }
    }
    const copyMemory = [];
    for (let launch = 0; launch < copyLaunches; launch += 1) {
      const { page } = await startUp(driver, bareBinary, [copyFile]);
      await settle(page, subjects.bare.started);
      copyMemory.push(windowMemory(bareBinary));
      await page.close();
    }
    const byTotal = (splits) => [...splits].sort((a, b) => a.total - b.total)[Math.floor(splits.length / 2)];
    const results = {};
    for (const [name, { startUps, roundTrips, memory, visited }] of Object.entries(samples)) {
      results[name] = { startUp: median(startUps), roundTrip: median(roundTrips), memory: byTotal(memory) };
      console.log(
        `${name}: start-up to first render ${results[name].startUp.toFixed(1)} ms, ` +
          `command round trip ${(results[name].roundTrip * 1000).toFixed(1)} µs (median of ${launches})`,
      );
      console.log(`${name}: memory after start ${formatSplit(results[name].memory)} (median of ${launches})`);
      if (visited.length > 0) {
        results[name].visited = byTotal(visited);
        console.log(`${name}: memory after every screen ${formatSplit(results[name].visited)} (median of ${visited.length})`);
      }
    }
    const copy = byTotal(copyMemory);
    console.log(`bare showing the first screen without script: memory ${formatSplit(copy)} (median of ${copyLaunches})`);
    const ratio = (key) => results.shell[key] / results.bare[key];
    const overStart = results.shell.memory.total - results.bare.memory.total;
    const overVisited = results.shell.visited.total - results.bare.memory.total;
    const plusMb = (value) => `${value >= 0 ? "+" : "−"}${Math.abs(value).toFixed(0)} MB`;
    return [
      { measure: "command round trip, shell ÷ bare", result: `${ratio("roundTrip").toFixed(2)}×`, target: "≤ 1.5×", met: ratio("roundTrip") <= 1.5 },
      { measure: "start-up, shell ÷ bare", result: `${ratio("startUp").toFixed(2)}×`, target: "≤ 1.15×", met: ratio("startUp") <= 1.15 },
      { measure: "memory after start, shell − bare (PSS)", result: plusMb(overStart), target: "≤ +40 MB", met: overStart <= 40 },
      { measure: "memory after every screen, shell − bare (PSS)", result: plusMb(overVisited), target: "≤ +60 MB", met: overVisited <= 60 },
      { measure: "memory after start, first screen without script in bare − bare (PSS)", result: plusMb(copy.total - results.bare.memory.total), target: "none: the page alone" },
    ];
  } finally {
    driver.stop();
  }
}
