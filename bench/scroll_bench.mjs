// Frame times while a long screen scrolls (the history of six weeks of record) with the page painted
// on the CPU, as shipped, and with the engine's own choice of painting on the GPU, and what the
// window weighs each way: the CPU painting is kept only while it saves memory and costs no frames.
import { join } from "node:path";
import { writeStudyRecord } from "../web/bench/window/prepare.mjs";
import { dataFolderName, openSession, startDriver } from "../tests/window/webdriver.mjs";
import { applicationStarted, settle } from "./settle.mjs";
import { windowMemory } from "./window_memory.mjs";

const launches = 3;
// Scrolled this long each launch; a slow frame leaves fewer frames, not a longer run.
const scrollMs = 5000;
const sixWeeks = { days: 42, events: 4200, end: Date.now(), learningCycle: true };
const policiesWith = (paintingLibrary) => ({
  cpu: { label: "painted on the CPU", environment: {} },
  gpu: { label: "the engine's choice", environment: { LD_PRELOAD: paintingLibrary } },
});

// Scrolls the tallest scrolling box by 40 px an animation frame, back at either end, and answers
// the time between frames: a frame the page cannot draw in time delays the next.
const scrollScript = `
  const done = arguments[0];
  const scrollers = [document.scrollingElement, ...document.querySelectorAll("*")].filter((element) =>
    element.scrollHeight > element.clientHeight + 100 &&
    (element === document.scrollingElement || ["auto", "scroll"].includes(getComputedStyle(element).overflowY)));
  const scroller = scrollers.sort((a, b) => b.scrollHeight - a.scrollHeight)[0];
  if (!scroller) return done({ error: "nothing to scroll" });
  const times = [];
  const started = performance.now();
  let last = null;
  let direction = 1;
  const step = (now) => {
    if (last !== null) times.push(now - last);
    last = now;
    if (now - started >= ${scrollMs}) return done({ times, height: scroller.scrollHeight });
    const before = scroller.scrollTop;
    scroller.scrollTop += 40 * direction;
    if (scroller.scrollTop === before) direction = -direction;
    requestAnimationFrame(step);
  };
  requestAnimationFrame(step);`;

const percentile = (values, share) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) * share)];
const median = (values) => percentile(values, 0.5);

async function scrollHistory(driver, appBinary) {
  const page = await openSession(driver, appBinary);
  try {
    await settle(page, applicationStarted);
    await page.execute("document.querySelector('[data-testid=\"nav-history\"]').click()");
    await settle(page, "return !!document.querySelector('[data-testid=history] [data-testid^=history-diag-]')");
    const memory = windowMemory(appBinary).total;
    const scrolled = await page.executeAsync(scrollScript);
    if (scrolled.error) throw new Error(`history: ${scrolled.error}`);
    return { ...scrolled, memory };
  } finally {
    await page.close();
  }
}

/** Answers rows for the summary table; `paintingLibrary` leaves painting to the engine's choice. */
export async function scrollMeasures(appBinary, paintingLibrary) {
  const policies = policiesWith(paintingLibrary);
  const drivers = {};
  try {
    for (const [name, { environment }] of Object.entries(policies)) {
      drivers[name] = await startDriver(() => environment);
      await writeStudyRecord(join(drivers[name].dataHome, dataFolderName), sixWeeks);
    }
    const samples = Object.fromEntries(Object.keys(policies).map((name) => [name, { times: [], memory: [], height: 0 }]));
    // Launches alternate between the policies, so a busier spell of the machine weighs on both alike.
    for (let launch = 0; launch < launches; launch += 1) {
      for (const name of Object.keys(policies)) {
        const { times, memory, height } = await scrollHistory(drivers[name], appBinary);
        samples[name].times.push(...times);
        samples[name].memory.push(memory);
        samples[name].height = height;
      }
    }
    const rows = [];
    for (const [name, { times, memory, height }] of Object.entries(samples)) {
      const late = times.filter((time) => time > 1000 / 50).length / times.length;
      const summary =
        `median ${median(times).toFixed(1)} ms, 95th percentile ${percentile(times, 0.95).toFixed(1)} ms, ` +
        `${(late * 100).toFixed(0)}% over 20 ms`;
      console.log(
        `scrolling the history (${height} px), ${policies[name].label}: ${summary}; ` +
          `memory on the history ${median(memory).toFixed(0)} MB (${times.length} frames, median of ${launches} launches)`,
      );
      rows.push({ measure: `history scroll frame times, ${policies[name].label}`, result: summary, target: "none: compared" });
      rows.push({ measure: `memory on the history, ${policies[name].label} (PSS)`, result: `${median(memory).toFixed(0)} MB`, target: "none: compared" });
    }
    return rows;
  } finally {
    for (const driver of Object.values(drivers)) driver.stop();
  }
}
