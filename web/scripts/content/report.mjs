#!/usr/bin/env node
// Prints, per built-in question table, the cues a test-wise learner could score by without the
// English, each beside what chance would give and the central 95 % range of chance for the
// table's size (and over all items at once); then how fully the explanations cover the wrong
// options and whether the placement items repeat the practice bank. A report, not a gate: it
// always exits 0; the content test fails on a figure outside its range.
// Run with: npm run content-report
import { CHANCE_METHOD, cueFigures, explanationCoverage, loadTables, placementOverlap } from "./cues.mjs";

const content = loadTables();
console.log(
  `Method: each figure beside ${CHANCE_METHOD.rounds} simulated worlds (seed ${CHANCE_METHOD.seed}) in which only the place of each item's key is drawn at random; the range is their central 95 %.`,
);
const percent = (part, whole) => (whole ? `${((100 * part) / whole).toFixed(0)} %` : "-");
const number = (value) => (Number.isInteger(value) ? String(value) : value.toFixed(Math.abs(value) < 1 ? 2 : 1));
let outside = 0;

for (const [name, items] of content.tables) {
  console.log(`\n== ${name} (${items.length} items)`);
  for (const figure of cueFigures(items)) {
    if (!figure.inside) outside++;
    const of = figure.of === undefined ? "" : ` of ${figure.of}`;
    const mark = figure.inside ? "  " : "!!";
    console.log(
      `${mark} ${figure.label.padEnd(40)} ${`${number(figure.value)}${of}`.padStart(10)}   chance ${number(figure.mean).padStart(5)}   95 % range ${number(figure.low)}–${number(figure.high)}`,
    );
  }
  const coverage = explanationCoverage(items);
  console.log(
    `   ${"wrong options the explanation names".padEnd(40)} ${`${coverage.explained} of ${coverage.wrong}`.padStart(10)}   (${percent(coverage.explained, coverage.wrong)}; every wrong option in ${coverage.complete} of ${coverage.items} items)`,
  );
}

const overlap = placementOverlap(content);
console.log(`\n== placement against the practice bank`);
console.log(`   placement items sharing a sentence with the practice bank: ${overlap.shared.length}`);
for (const hit of overlap.shared) console.log(`     ${hit.area} ${hit.id} ~ ${hit.practiceId}: ${hit.sentence}`);
console.log(`   placement grammar and vocabulary items close to a practice sentence: ${overlap.similar.length}`);
for (const hit of overlap.similar)
  console.log(`     ${hit.area} ${hit.id} ~ ${hit.practiceId} (${(100 * hit.share).toFixed(0)} % of words shared)`);
console.log(`   placement reading passages used by more than one item: ${overlap.sharedPassages.length}`);
for (const ids of overlap.sharedPassages) console.log(`     ${ids.join(", ")}`);

console.log(`\n${outside} cue figure(s) outside the 95 % range of chance (marked !!)`);
