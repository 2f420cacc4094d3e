// The question-pool database through the real application: a 10,000-question pool saved and
// loaded by the page over the real pool commands, beside JSON.parse of the same pool text in
// the page. Reports only; fails when the pool does not come back whole.
import { poolMeasuresScript } from "../web/bench/window/prepare.mjs";
import { openSession, startDriver } from "../tests/window/webdriver.mjs";
import { applicationStarted, settle } from "./settle.mjs";

// Each round's time swings with the engine's collector, for the plain parse as much as for the
// commands: the median of many rounds holds still where a handful moves from run to run.
const rounds = 15;
// The plain parse both ratios are divided by is short, so a fast spell moves it most: its median
// takes more rounds.
const divisorRounds = 45;

const callScript = `
  const [name, args, done] = arguments;
  Promise.resolve()
    .then(() => window.__quillPoolBench[name](...args))
    .then((value) => done({ ok: true, value }), (error) => done({ ok: false, value: String(error) }));`;

async function call(page, name, ...args) {
  const { ok, value } = await page.executeAsync(callScript, [name, args]);
  if (!ok) throw new Error(`${name} failed in the page: ${value}`);
  return value;
}

/** Runs the measures in the application's window; answers rows for the summary table. */
export async function poolMeasures(appBinary) {
  const script = await poolMeasuresScript();
  const driver = await startDriver();
  try {
    const page = await openSession(driver, appBinary);
    try {
      await settle(page, applicationStarted);
      await page.execute(script);
      const saveMs = await call(page, "save", rounds);
      const load = await call(page, "load", rounds);
      if (load.ms < 0) throw new Error(`the page read back ${load.questions} of 10000 questions`);
      const parseMs = await call(page, "plainParse", divisorRounds);
      console.log(`question pool: 10000 questions (medians of ${rounds})`);
      console.log(`  save through the pool command ${saveMs.toFixed(1)} ms`);
      console.log(`  load through the pool command ${load.ms.toFixed(1)} ms`);
      console.log(`  plain JSON.parse of the same pool text ${parseMs.toFixed(1)} ms (median of ${divisorRounds})`);
      return [
        { measure: "pool save ÷ plain JSON.parse", result: `${(saveMs / parseMs).toFixed(2)}×`, target: "≤ 3×", met: saveMs <= 3 * parseMs },
        { measure: "pool load ÷ plain JSON.parse", result: `${(load.ms / parseMs).toFixed(2)}×`, target: "≤ 3×", met: load.ms <= 3 * parseMs },
      ];
    } finally {
      await page.close();
    }
  } finally {
    driver.stop();
  }
}
