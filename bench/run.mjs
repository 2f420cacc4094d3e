// make bench: the shell beside a bare WebKitGTK window (time and memory, the shipped build's start-up, scrolling with either
// way of painting), then the study record, the question pool and the practice screens in the real window and the study-record sync through the backend stand-in; ends with one
// table of every measure against its target. Never fails on speed.
// Usage: node run.mjs <application automation build> <bare web view> <spawn-turn> <verified-download> <shipped build> <painting library>
import { downloadMeasures } from "./download_bench.mjs";
import { poolMeasures } from "./pool_bench.mjs";
import { practiceMeasures } from "./practice_bench.mjs";
import { recordMeasures } from "./record_bench.mjs";
import { runnerMeasures } from "./runner_bench.mjs";
import { scrollMeasures } from "./scroll_bench.mjs";
import { shellMeasures } from "./shell_bench.mjs";
import { shippedStartUpMeasures } from "./shipped_startup.mjs";
import { syncMeasures } from "./sync_bench.mjs";

const [appBinary, bareBinary, spawnBinary, downloadBinary, shippedBinary, paintingLibrary] = process.argv.slice(2);

const rows = [
  ...(await shellMeasures(appBinary, bareBinary)),
  ...(await shippedStartUpMeasures(shippedBinary, bareBinary)),
  ...(await scrollMeasures(appBinary, paintingLibrary)),
  ...(await recordMeasures(appBinary)),
  ...(await poolMeasures(appBinary)),
  ...(await practiceMeasures(appBinary)),
  ...(await runnerMeasures(appBinary, spawnBinary)),
  ...(await downloadMeasures(downloadBinary)),
  ...(await syncMeasures()),
];

const columns = [
  ["measure", (row) => row.measure],
  ["result", (row) => row.result],
  ["target", (row) => row.target],
  ["met", (row) => (row.met === undefined ? "" : row.met ? "yes" : "NO")],
];
const widths = columns.map(([title, cell]) => Math.max(title.length, ...rows.map((row) => cell(row).length)));
const line = (cells) => cells.map((cell, i) => cell.padEnd(widths[i])).join("  ").trimEnd();
console.log(`\n${line(columns.map(([title]) => title))}`);
console.log(line(widths.map((width) => "-".repeat(width))));
for (const row of rows) console.log(line(columns.map(([, cell]) => cell(row))));
