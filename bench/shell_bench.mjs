// Measures the shell against a bare WebKitGTK window with one message handler, both
// driven the same way over WebDriver, and reports the ratios.
import { openSession, startDriver } from "../tests/window/webdriver.mjs";

const calls = 1000;
// Start-up varies by tens of milliseconds from launch to launch; the median of more settles it.
const launches = 9;

const subjects = {
  shell: {
    ready: "return document.readyState === 'complete' && !!window.__QUILL_INTERNALS__",
    call: "(name) => window.__QUILL_INTERNALS__.invoke('greet', { name })",
  },
  bare: {
    ready: "return document.readyState === 'complete'",
    call: `(name) => window.webkit.messageHandlers.bench.postMessage(JSON.stringify({ cmd: 'greet', args: { name } }))
             .then((reply) => { const answer = JSON.parse(reply); if (!answer.ok) throw answer.error; return answer.value; })`,
  },
};

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Polled closely: a coarse pause would round both start-ups up to its step.
const readyPollMs = 5;
const readyDeadlineMs = 30_000;

async function startUp(driver, binary, subject) {
  const started = performance.now();
  const page = await openSession(driver, binary);
  while (!(await page.execute(subject.ready).catch(() => false))) {
    if (performance.now() - started > readyDeadlineMs) throw new Error(`page never became ready: ${binary}`);
    await new Promise((resolve) => setTimeout(resolve, readyPollMs));
  }
  const elapsed = performance.now() - started;
  return { page, elapsed };
}

// Until the page has done its own start-up work (first render, web fonts, its first
// commands) a round trip waits behind it; that is page work, not the handler's, so both
// subjects are timed only once fonts are in and a run of short timers fires on time.
const quietTickMs = 20;
const quietTicks = 10;
const lateTickMs = 5;
const maxTicks = 250; // about five seconds: a page that never quiets is timed all the same

async function settle(page) {
  await page.executeAsync(`
    const done = arguments[0];
    document.fonts.ready.then(() => {
      let onTime = 0;
      let ticks = 0;
      let due = performance.now() + ${quietTickMs};
      const tick = () => {
        const now = performance.now();
        onTime = now - due < ${lateTickMs} ? onTime + 1 : 0;
        ticks += 1;
        if (onTime >= ${quietTicks} || ticks >= ${maxTicks}) return done(true);
        due = now + ${quietTickMs};
        setTimeout(tick, ${quietTickMs});
      };
      setTimeout(tick, ${quietTickMs});
    });`);
}

async function roundTrip(page, subject) {
  await settle(page);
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
    const samples = Object.fromEntries(Object.keys(subjects).map((name) => [name, { startUps: [], roundTrips: [] }]));
    for (let launch = 0; launch < launches; launch += 1) {
      for (const [name, subject] of Object.entries(subjects)) {
        const { page, elapsed } = await startUp(driver, binaries[name], subject);
        samples[name].startUps.push(elapsed);
        samples[name].roundTrips.push(await roundTrip(page, subject));
        await page.close();
      }
    }
    const results = {};
    for (const [name, { startUps, roundTrips }] of Object.entries(samples)) {
      results[name] = { startUp: median(startUps), roundTrip: median(roundTrips) };
      console.log(
        `${name}: start-up to first render ${results[name].startUp.toFixed(1)} ms, ` +
          `command round trip ${(results[name].roundTrip * 1000).toFixed(1)} µs (median of ${launches})`,
      );
    }
    const ratio = (key) => results.shell[key] / results.bare[key];
    return [
      { measure: "command round trip, shell ÷ bare", result: `${ratio("roundTrip").toFixed(2)}×`, target: "≤ 1.5×", met: ratio("roundTrip") <= 1.5 },
      { measure: "start-up, shell ÷ bare", result: `${ratio("startUp").toFixed(2)}×`, target: "≤ 1.3×", met: ratio("startUp") <= 1.3 },
    ];
  } finally {
    driver.stop();
  }
}
