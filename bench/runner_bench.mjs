// An AI turn through the real application: claude_exec called by the page against a stand-in
// `claude` that answers at once, beside the same stand-in started with posix_spawn and read to
// its end by a small program of the benchmark's own. The ratio is the runner's own overhead
// (checks, launch, line reading, progress messages, the answer's way back into the page).
import { execFileSync } from "node:child_process";
import { fileURLToPath } from "node:url";
import { openSession, startDriver } from "../tests/window/webdriver.mjs";
import { applicationStarted, settle } from "./settle.mjs";

const rounds = 15;
const fakeTools = fileURLToPath(new URL("../stand-ins/tools", import.meta.url));
const toolArgs = ["-p", "--output-format", "stream-json", "--verbose", "--include-partial-messages", "--tools", "", "--strict-mcp-config"];

// Runs the turns one after another in the page and answers each one's time.
const turnsScript = `
  const [rounds, done] = arguments;
  const internals = window.__QUILL_INTERNALS__;
  const one = () => {
    const channel = internals.openChannel(() => {});
    const started = performance.now();
    return internals
      .invoke("claude_exec", { prompt: "What does part 5 test?", allowedTools: [], onProgress: { __quillChannel: channel } })
      .then(() => performance.now() - started);
  };
  (async () => {
    await one();
    const times = [];
    for (let i = 0; i < rounds; i += 1) times.push(await one());
    done({ ok: true, times });
  })().catch((error) => done({ ok: false, error: String(error) }));`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** Answers rows for the summary table. */
export async function runnerMeasures(appBinary, spawnBinary) {
  const env = { QUILL_TEST_TOOLS_DIR: fakeTools, FAKE_CLAUDE_REPLY: "Grammar and vocabulary." };
  const driver = await startDriver(() => env);
  let turnMs;
  try {
    const page = await openSession(driver, appBinary);
    try {
      await settle(page, applicationStarted);
      const answer = await page.executeAsync(turnsScript, [rounds]);
      if (!answer.ok) throw new Error(`claude_exec failed in the page: ${answer.error}`);
      turnMs = median(answer.times);
    } finally {
      await page.close();
    }
  } finally {
    driver.stop();
  }
  const bareMs = Number(
    execFileSync(spawnBinary, [String(rounds), `${fakeTools}/claude`, ...toolArgs], { env: { ...process.env, ...env } }).toString().trim(),
  );
  console.log(`AI turn against a stand-in that answers at once (medians of ${rounds})`);
  console.log(`  claude_exec from the page ${turnMs.toFixed(1)} ms`);
  console.log(`  the same tool started with posix_spawn and read to its end ${bareMs.toFixed(1)} ms`);
  return [{ measure: "AI turn ÷ bare spawn and read", result: `${(turnMs / bareMs).toFixed(2)}×`, target: "≤ 1.2×", met: turnMs <= 1.2 * bareMs }];
}
