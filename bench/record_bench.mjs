// The study record through the real application: a generated 3-year record in the data root
// of the automation build, read back in its window by the page's own reader over the real
// file commands, beside a plain JSON.parse of the same lines; then statistics and the review
// queue recomputed there. Reports only; fails when the record does not come back whole.
import { join } from "node:path";
import { pageMeasuresScript, writeStudyRecord } from "../web/bench/window/prepare.mjs";
import { openSession, startDriver } from "../tests/window/webdriver.mjs";
import { applicationStarted, settle } from "./settle.mjs";

const rounds = 5;
// The plain parse each ratio is divided by swings more from round to round than the reader (one
// round in a few comes out at half its usual time), so its median takes more rounds: with five,
// a run of fast ones could halve the divisor and decide the row.
const divisorRounds = 25;
// The recomputation is short, so it takes more rounds for a steadier median.
const recomputeRounds = 10;
// The bundle identifier names the data root under XDG_DATA_HOME.
const dataFolder = "com.quillmere.vale";

// Calls one page measure; a rejection comes back as data and is raised here.
const callScript = `
  const [name, args, done] = arguments;
  Promise.resolve()
    .then(() => window.__quillRecordBench[name](...args))
    .then((value) => done({ ok: true, value }), (error) => done({ ok: false, value: String(error) }));`;

async function call(page, name, ...args) {
  const { ok, value } = await page.executeAsync(callScript, [name, args]);
  if (!ok) throw new Error(`${name} failed in the page: ${value}`);
  return value;
}

/** Runs the measures in the application's window; answers rows for the summary table. */
export async function recordMeasures(appBinary) {
  const script = await pageMeasuresScript();
  const driver = await startDriver();
  try {
    const record = await writeStudyRecord(join(driver.dataHome, dataFolder));
    const page = await openSession(driver, appBinary);
    try {
      await settle(page, applicationStarted);
      await page.execute(script);

      const read = await call(page, "load");
      // The application may record its own start in a day file of its own; the records must all be there.
      if (read.dayFiles < record.dayFiles || read.events < record.events) {
        throw new Error(`the page read ${read.dayFiles} day files and ${read.events} events of ${record.dayFiles} and ${record.events}`);
      }
      const readerMs = await call(page, "reader", rounds);
      const plainParseMs = await call(page, "plainParse", divisorRounds);
      const inMemoryMs = await call(page, "readerInMemory", rounds);
      const nextDay = new Date(Date.parse(record.lastEvent) + 86_400_000).toISOString();
      const recompute = await call(page, "recompute", recomputeRounds, nextDay);

      const megabytes = (record.bytes / 1_048_576).toFixed(1);
      console.log(`study record: ${record.dayFiles} day files, ${record.events} events, ${megabytes} MiB (medians of ${rounds})`);
      console.log(`  reader through the file commands ${readerMs.toFixed(1)} ms`);
      console.log(`  the reader over the same texts in memory ${inMemoryMs.toFixed(1)} ms`);
      console.log(`  plain JSON.parse of the same lines ${plainParseMs.toFixed(1)} ms (median of ${divisorRounds})`);
      console.log(
        `  statistics and review queue after a record is appended ${recompute.ms.toFixed(1)} ms: statistics ${recompute.statisticsMs.toFixed(1)} ms, ` +
          `review queue ${recompute.reviewQueueMs.toFixed(1)} ms with ${recompute.reviewItems} items due (medians of ${recomputeRounds})`,
      );
      console.log(`  the same for a copy of the record, as another screen reads it ${recompute.copyMs.toFixed(1)} ms`);
      console.log(`  the same for records read afresh, as at start-up ${recompute.coldMs.toFixed(1)} ms (median of 3)`);
      return [
        { measure: "study record read ÷ plain JSON.parse", result: `${(readerMs / plainParseMs).toFixed(2)}×`, target: "≤ 2×", met: readerMs <= 2 * plainParseMs },
        { measure: "statistics and review queue after an append", result: `${recompute.ms.toFixed(1)} ms`, target: "< 50 ms", met: recompute.ms < 50 },
      ];
    } finally {
      await page.close();
    }
  } finally {
    driver.stop();
  }
}
