#!/usr/bin/env node
// Applies a file of item revisions to the built-in question tables. A revision names an item by
// its id and may rewrite option texts (by their current letter, with the Korean and Chinese
// option texts where the item overlays them), set its explanations, and put the options in a new
// order. An item whose stem, options or key changes is a new question, so it gets a new id (and
// with it a new audio path); learners who hold the old id keep the question they were shown.
// Each change is appended to the change list as "old -> new".
// Usage: node revise.mjs revisions.json [--log changed.txt]
//
// A revision: { "id", "stem"?, "order"?: "CABD" (the current letters in their new order),
//   "choices"?: { "B": "new text" }, "choicesI18n"?: { "ko": { "B": "..." }, "zh-TW": {...} },
//   "explanation"?: { "ja": "...", "ko": "...", "zh-TW": "..." } (letters as after the new order),
//   "difficulty"?: 1-4, "keepId"?: true (only for explanation and difficulty changes) }
import { randomUUID } from "node:crypto";
import { appendFileSync, readFileSync, writeFileSync } from "node:fs";
import { DATA_DIR } from "./cues.mjs";

const LETTERS = ["A", "B", "C", "D"];
const LOCALES = ["ko", "zh-TW"];

const [revisionsPath] = process.argv.slice(2).filter((arg) => !arg.startsWith("--"));
const logIndex = process.argv.indexOf("--log");
const logPath = logIndex === -1 ? undefined : process.argv[logIndex + 1];
if (!revisionsPath) {
  console.error("usage: node revise.mjs revisions.json [--log changed.txt]");
  process.exit(2);
}

const files = ["listening.json", "reading-part5.json", "reading-part6.json", "reading-part7.json", "placement.json"];
const tables = new Map(files.map((name) => [name, JSON.parse(readFileSync(`${DATA_DIR}${name}`, "utf8"))]));

/** Every question record with the table it lives in. */
function* questions() {
  for (const [name, table] of tables) {
    if (name === "listening.json") for (const group of table) yield* group.questions.map((q) => [name, q]);
    else if (name === "placement.json") yield* table.map((item) => [name, item.question]);
    else yield* table.questions.map((q) => [name, q]);
  }
}
const byId = new Map([...questions()].map(([name, q]) => [q.id, { name, q }]));

// "(B)" in every language's explanation follows its option to its new letter.
const relabel = (text, mapping) => text.replace(/\(([A-D])\)/g, (whole, letter) => `(${mapping[letter] ?? letter})`);

function revise(revision) {
  const found = byId.get(revision.id);
  if (!found) throw new Error(`${revision.id}: no such item`);
  const q = found.q;
  const before = JSON.stringify([q.stem, q.choices, q.answer]);
  if (revision.stem) q.stem = revision.stem;
  for (const [letter, text] of Object.entries(revision.choices ?? {})) {
    const choice = q.choices.find((c) => c.key === letter);
    if (!choice) throw new Error(`${q.id}: no option ${letter}`);
    choice.text = text;
  }
  for (const [locale, texts] of Object.entries(revision.choicesI18n ?? {})) {
    const overlay = q.i18n[locale].choices;
    if (!overlay) throw new Error(`${q.id}: ${locale} has no option texts`);
    for (const [letter, text] of Object.entries(texts)) overlay.find((c) => c.key === letter).text = text;
  }
  if (revision.order) {
    const order = [...revision.order];
    const current = q.choices.map((c) => c.key).join("");
    if ([...order].sort().join("") !== current)
      throw new Error(`${q.id}: order ${revision.order} for options ${current}`);
    const mapping = Object.fromEntries(order.map((letter, i) => [letter, LETTERS[i]]));
    const reorder = (choices) =>
      order.map((letter, i) => ({ key: LETTERS[i], text: choices.find((c) => c.key === letter).text }));
    q.choices = reorder(q.choices);
    q.answer = mapping[q.answer];
    q.explanation = relabel(q.explanation, mapping);
    for (const locale of LOCALES) {
      const overlay = q.i18n[locale];
      if (overlay.choices) overlay.choices = reorder(overlay.choices);
      if (overlay.explanation) overlay.explanation = relabel(overlay.explanation, mapping);
    }
  }
  if (revision.explanation) {
    if (revision.explanation.ja) q.explanation = revision.explanation.ja;
    for (const locale of LOCALES)
      if (revision.explanation[locale]) q.i18n[locale].explanation = revision.explanation[locale];
  }
  if (revision.difficulty !== undefined) q.difficulty = revision.difficulty;
  const changed = JSON.stringify([q.stem, q.choices, q.answer]) !== before;
  if (changed && revision.keepId) throw new Error(`${q.id}: keepId on a revision that changes the question`);
  if (changed) {
    const oldId = q.id;
    q.id = randomUUID();
    if (q.audioUrl) q.audioUrl = q.audioUrl.replace(oldId, q.id);
    byId.delete(oldId);
    byId.set(q.id, found);
    if (logPath) appendFileSync(logPath, `${found.name} ${oldId} -> ${q.id}\n`);
  } else if (logPath) {
    appendFileSync(logPath, `${found.name} ${q.id} (explanation or difficulty only)\n`);
  }
}

const revisions = JSON.parse(readFileSync(revisionsPath, "utf8"));
for (const revision of revisions) revise(revision);
for (const [name, table] of tables) writeFileSync(`${DATA_DIR}${name}`, `${JSON.stringify(table, null, 2)}\n`);
console.log(`revised ${revisions.length} item(s)`);
