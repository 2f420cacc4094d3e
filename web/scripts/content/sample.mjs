#!/usr/bin/env node
// Prints a random sample of every built-in content table for a reader to review.
// The seed is printed so a sample can be shown again: node sample.mjs [--seed N] [--count 20]
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { seededRandom } from "../seeded-random.mjs";

const dataDir = fileURLToPath(new URL("../../src/content/data/", import.meta.url));
const read = (name) => JSON.parse(readFileSync(`${dataDir}${name}`, "utf8"));

function option(name, fallback) {
  const index = process.argv.indexOf(`--${name}`);
  if (index === -1) return fallback;
  const value = Number(process.argv[index + 1]);
  if (!Number.isInteger(value) || value < 0) {
    console.error(`--${name} needs a whole number`);
    process.exit(2);
  }
  return value;
}

function sample(items, count, random) {
  const copy = [...items];
  for (let i = copy.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [copy[i], copy[j]] = [copy[j], copy[i]];
  }
  return copy.slice(0, count);
}

const indent = (text, by = "    ") =>
  text
    .split("\n")
    .map((line) => by + line)
    .join("\n");

function question(q, heading) {
  const lines = [heading, `  id ${q.id}`];
  if (q.script) lines.push("  script:", indent(q.script));
  lines.push("  stem:", indent(q.stem));
  for (const choice of q.choices) lines.push(`  ${choice.key === q.answer ? "*" : " "} (${choice.key}) ${choice.text}`);
  lines.push(`  ja: ${q.explanation}`);
  for (const locale of ["ko", "zh-TW"]) {
    const overlay = q.i18n?.[locale] ?? {};
    for (const [field, value] of Object.entries(overlay)) {
      const shown = Array.isArray(value) ? value.map((choice) => choice.text ?? choice).join(" / ") : value;
      lines.push(`  ${locale} ${field}: ${shown.replace(/\n/g, " | ")}`);
    }
  }
  return lines.join("\n");
}

const printers = {
  listening: (q) =>
    question(
      q,
      `Part ${q.part} · difficulty ${q.difficulty} · ${q.skill}${q.setId ? ` · ${q.setId} #${q.setNo}` : ""}`,
    ),
  reading: (q) => question(q, `Part ${q.part} · difficulty ${q.difficulty} · ${q.skill}`),
  placement: (item) => question(item.question, `${item.area} step ${item.step} (b ${item.b}) · ${item.question.skill}`),
  shadowing: (p) =>
    [
      `${p.id} · band ${p.band} · ${p.genre} · ${p.title}`,
      ...p.turns.map((turn) => `    ${turn.speaker}: ${turn.text}`),
      `  ja: ${p.translation}`,
      ...(p.vocab ?? []).map((entry) => `  - ${entry.term}: ${entry.meaning}`),
      `  ko: ${p.i18n?.ko?.title} | ${p.i18n?.ko?.translation}`,
      `  zh-TW: ${p.i18n?.["zh-TW"]?.title} | ${p.i18n?.["zh-TW"]?.translation}`,
    ].join("\n"),
  drills: (d) =>
    [
      `${d.id} · band ${d.band} · ${d.pattern}`,
      `  ja: ${d.ja}`,
      `  en: ${d.en}${d.alts ? `  (also: ${d.alts.join(" / ")})` : ""}`,
      `  hint: ${d.hint}`,
      `  ko: ${d.i18n?.ko?.ja} | ${d.i18n?.ko?.hint}`,
      `  zh-TW: ${d.i18n?.["zh-TW"]?.ja} | ${d.i18n?.["zh-TW"]?.hint}`,
    ].join("\n"),
};

const tables = {
  listening: read("listening.json").flatMap((group) => group.questions),
  reading: ["reading-part5.json", "reading-part6.json", "reading-part7.json"].flatMap((name) => read(name).questions),
  placement: read("placement.json"),
  shadowing: read("shadowing.json"),
  drills: read("speaking-drills.json"),
};

const seed = option("seed", Math.floor(Math.random() * 2 ** 31));
const count = option("count", 20);
console.log(`content sample, seed ${seed} (repeat with: make content-sample SEED=${seed})`);
for (const [name, records] of Object.entries(tables)) {
  // Each table draws from its own stream, so a table's sample does not shift when another grows.
  const random = seededRandom(seed ^ [...name].reduce((sum, char) => sum * 31 + char.charCodeAt(0), 0));
  const picked = sample(records, count, random);
  console.log(`\n===== ${name}: ${picked.length} of ${records.length} =====`);
  for (const record of picked) console.log(`\n${printers[name](record)}`);
}
