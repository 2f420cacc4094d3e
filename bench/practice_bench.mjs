// Practice screens through the real application, for a learner with a short record: opening the
// weakness overview, starting its drill of a listening skill, and preparing a listening test, each timed in the
// page from the click to the first frame that shows the result. Reports only.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { dataFolderName, openSession, startDriver, waitFor } from "../tests/window/webdriver.mjs";
import { applicationStarted, settle } from "./settle.mjs";

const rounds = 7;
const targetMs = 300;

// Clicks `clicked` and answers the milliseconds until `shown` is on a painted frame.
const timedClick = `
  const [clicked, shown, done] = arguments;
  const started = performance.now();
  document.querySelector('[data-testid="' + clicked + '"]').click();
  const look = () => {
    if (document.querySelector('[data-testid="' + shown + '"]')) return done(performance.now() - started);
    if (performance.now() - started > 30000) return done(-1);
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);`;

async function timed(page, clicked, shown) {
  const ms = await page.executeAsync(timedClick, [clicked, shown]);
  if (ms < 0) throw new Error(`${shown} never came after clicking ${clicked}`);
  return ms;
}

const shownScript = (testId) => `return !!document.querySelector('[data-testid="${testId}"]')`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// A learner who took a short drill of parts 3 and 5 yesterday: weak spots to practise, nothing more.
function shortRecord(dataRoot) {
  const yesterday = new Date(Date.now() - 86_400_000).toISOString().replace(/\.\d+Z$/, "Z");
  const answers = [
    ...Array.from({ length: 4 }, (_, i) => ({ questionId: `q5-${i}`, part: 5, skill: "tense-voice", band: 2, correct: i === 0 })),
    ...Array.from({ length: 4 }, (_, i) => ({ questionId: `q3-${i}`, part: 3, skill: "detail", band: 2, correct: i === 0 })),
  ];
  const record = {
    id: "bench-answers",
    ts: yesterday,
    context: "study",
    type: "study_answers_recorded",
    taskId: null,
    sessionId: null,
    payload: { surface: "study", answers },
  };
  const audit = join(dataRoot, ".quill", "audit");
  mkdirSync(audit, { recursive: true });
  writeFileSync(join(audit, `${yesterday.slice(0, 10)}.jsonl`), `${JSON.stringify(record)}\n`);
  writeFileSync(join(dataRoot, ".quill", "preferences.json"), JSON.stringify({ personaPicked: true }));
}

/** Runs the measures in the application's window; answers rows for the summary table. */
export async function practiceMeasures(appBinary) {
  const driver = await startDriver((home) => {
    shortRecord(join(home, "data", dataFolderName));
    return {};
  });
  try {
    const page = await openSession(driver, appBinary);
    try {
      await settle(page, applicationStarted);
      const overview = [];
      const drill = [];
      for (let round = 0; round < rounds; round += 1) {
        await page.click("[data-testid=nav-home]");
        await waitFor(page, shownScript("home"), 600);
        overview.push(await timed(page, "nav-weakness", "weakness-top"));
        drill.push(await timed(page, "weakness-start-3-detail", "weakness-drill"));
      }
      await page.click("[data-testid=nav-listening]");
      await waitFor(page, shownScript("listening-generate"), 600);
      const listening = [];
      for (let round = 0; round < rounds; round += 1) {
        await page.click(`[data-testid=listening-part-${3 + (round % 2)}]`);
        listening.push(await timed(page, "listening-generate", "listening-questions"));
      }
      const measures = [
        ["weakness overview opened", median(overview)],
        ["weakness drill started", median(drill)],
        ["listening test prepared", median(listening)],
      ];
      console.log(`practice screens, a short record (medians of ${rounds}, click to painted frame)`);
      for (const [name, ms] of measures) console.log(`  ${name} ${ms.toFixed(0)} ms`);
      return measures.map(([measure, ms]) => ({
        measure,
        result: `${ms.toFixed(0)} ms`,
        target: `< ${targetMs} ms`,
        met: ms < targetMs,
      }));
    } finally {
      await page.close();
    }
  } finally {
    driver.stop();
  }
}
