// Measures the shell against a bare WebKitGTK window with one message handler, both
// driven the same way over WebDriver, and prints the ratios. Reports only.
// Usage: node shell_bench.mjs <application automation build> <bare web view>
import { openSession, startDriver, waitFor } from "../tests/window/webdriver.mjs";

const [appBinary, bareBinary] = process.argv.slice(2);
const calls = 1000;
const launches = 5;

const subjects = {
  shell: {
    binary: appBinary,
    ready: "return document.readyState === 'complete' && !!window.__QUILL_INTERNALS__",
    call: "(name) => window.__QUILL_INTERNALS__.invoke('greet', { name })",
  },
  bare: {
    binary: bareBinary,
    ready: "return document.readyState === 'complete'",
    call: `(name) => window.webkit.messageHandlers.bench.postMessage(JSON.stringify({ cmd: 'greet', args: { name } }))
             .then((reply) => { const answer = JSON.parse(reply); if (!answer.ok) throw answer.error; return answer.value; })`,
  },
};

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function startUp(driver, subject) {
  const started = performance.now();
  const page = await openSession(driver, subject.binary);
  await waitFor(page, subject.ready, 1000);
  const elapsed = performance.now() - started;
  return { page, elapsed };
}

async function roundTrip(page, subject) {
  return page.executeAsync(`
    const done = arguments[0];
    const call = ${subject.call};
    (async () => {
      await call("warm-up");
      const started = performance.now();
      for (let i = 0; i < ${calls}; i += 1) await call("bench");
      done((performance.now() - started) / ${calls});
    })().catch((error) => done(-1));`);
}

const driver = await startDriver();
try {
  const results = {};
  for (const [name, subject] of Object.entries(subjects)) {
    const startUps = [];
    const roundTrips = [];
    for (let launch = 0; launch < launches; launch += 1) {
      const { page, elapsed } = await startUp(driver, subject);
      startUps.push(elapsed);
      roundTrips.push(await roundTrip(page, subject));
      await page.close();
    }
    results[name] = { startUp: median(startUps), roundTrip: median(roundTrips) };
    console.log(
      `${name}: start-up to first render ${results[name].startUp.toFixed(1)} ms, ` +
        `command round trip ${(results[name].roundTrip * 1000).toFixed(1)} µs (median of ${launches})`,
    );
  }
  const ratio = (key) => results.shell[key] / results.bare[key];
  console.log(`round trip ratio ${ratio("roundTrip").toFixed(2)}x (target <= 1.5x)`);
  console.log(`start-up ratio ${ratio("startUp").toFixed(2)}x (target <= 1.3x)`);
} finally {
  driver.stop();
}
