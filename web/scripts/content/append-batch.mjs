#!/usr/bin/env node
// Appends an authored batch to the listening or placement table. Each new record gets its
// id and audio object path here, once; records already in the table are never touched.
// The batch is refused as a whole when any record breaks the table's form, so a half-valid
// batch never lands. Usage: node append-batch.mjs listening|placement <batch.json>
import { randomUUID } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const dataDir = fileURLToPath(new URL("../../src/content/data/", import.meta.url));
const JAPANESE = /[\u3040-\u30ff\u4e00-\u9fff]/;
const HANGUL = /[\uac00-\ud7af]/;
const KANA = /[\u3040-\u30ff]/;
const keysFor = (count) => ["A", "B", "C", "D"].slice(0, count);

function overlay(source, fields, label, faults) {
  const result = {};
  for (const field of fields) {
    const value = source?.[field];
    if (value === undefined || (typeof value === "string" && value.trim() === ""))
      faults.push(`${label}: missing ${field}`);
    else result[field] = value;
  }
  return result;
}

function question(raw, part, label, faults, japaneseFields = []) {
  const keys = keysFor(raw.choices.length);
  if (raw.choices.length !== (part === 2 ? 3 : 4)) faults.push(`${label}: ${raw.choices.length} choices`);
  if (!keys.includes(raw.answer)) faults.push(`${label}: answer ${raw.answer}`);
  if (!JAPANESE.test(raw.explanation ?? "")) faults.push(`${label}: explanation is not Japanese`);
  if (!HANGUL.test(raw.ko?.explanation ?? "")) faults.push(`${label}: ko explanation is not Korean`);
  if (KANA.test(raw.zh?.explanation ?? "") || !raw.zh?.explanation)
    faults.push(`${label}: zh explanation is not Chinese`);
  const fields = ["explanation", ...japaneseFields];
  const toChoices = (texts) => texts.map((text, index) => ({ key: keys[index], text }));
  const withChoices = (source) => (source?.choices ? { ...source, choices: toChoices(source.choices) } : source);
  return {
    choices: toChoices(raw.choices),
    answer: raw.answer,
    explanation: raw.explanation,
    i18n: {
      ko: overlay(withChoices(raw.ko), fields, `${label} ko`, faults),
      "zh-TW": overlay(withChoices(raw.zh), fields, `${label} zh`, faults),
    },
  };
}

function listeningRecords(batch, faults) {
  return batch.flatMap((set, setIndex) => {
    const label = `set ${setIndex + 1}`;
    if (set.part === 3 && !set.script.split("\n").every((line) => /^[A-Z]: \S/.test(line))) {
      faults.push(`${label}: unlabelled script line`);
    }
    const setId = `lc${set.part}-${randomUUID().slice(0, 8)}`;
    return set.questions.map((raw, index) => {
      const id = randomUUID();
      const { choices, answer, explanation, i18n } = question(raw, set.part, `${label} q${index + 1}`, faults);
      return {
        id,
        part: set.part,
        script: set.script,
        audioUrl: `audio/${id}.mp3`,
        stem: raw.stem,
        choices,
        answer,
        explanation,
        difficulty: raw.difficulty ?? set.difficulty,
        skill: raw.skill,
        setId,
        setNo: index + 1,
        i18n,
      };
    });
  });
}

function placementRecords(batch, faults) {
  return batch.map((raw, index) => {
    const label = `${raw.area} ${raw.step} #${index + 1}`;
    const listening = raw.area === "listening";
    const part = listening ? (raw.step <= 3 ? 4 : 2) : raw.area === "reading" ? 7 : 5;
    const japaneseItem = raw.area === "vocab" || (raw.area !== "grammar" && raw.step <= 3);
    const shown = `${raw.stem}\n${raw.choices.join("\n")}`;
    if (JAPANESE.test(shown) !== japaneseItem) faults.push(`${label}: written in the wrong language`);
    const id = randomUUID();
    const { choices, answer, explanation, i18n } = question(
      raw,
      part,
      label,
      faults,
      japaneseItem ? ["stem", "choices"] : [],
    );
    const audio = listening ? { script: raw.script, audioUrl: `audio/${id}.mp3` } : {};
    return {
      area: raw.area,
      step: raw.step,
      b: [-2.5, -1.8, -1.1, -0.3, 0.5, 1.3, 2.0][raw.step - 1],
      question: { id, part, ...audio, stem: raw.stem, choices, answer, explanation, skill: raw.skill, i18n },
    };
  });
}

const [table, batchPath] = process.argv.slice(2);
const build = { listening: listeningRecords, placement: placementRecords }[table];
if (!build || !batchPath) {
  console.error("usage: append-batch.mjs listening|placement <batch.json>");
  process.exit(2);
}
const faults = [];
const records = build(JSON.parse(readFileSync(batchPath, "utf8")), faults);
if (faults.length) {
  console.error(faults.join("\n"));
  process.exit(1);
}

const tablePath = `${dataDir}${table}.json`;
const current = JSON.parse(readFileSync(tablePath, "utf8"));
let next;
if (table === "listening") {
  const groups = [3, 4].map((part) => current.find((group) => group.part === part) ?? { part, questions: [] });
  for (const record of records) groups.find((group) => group.part === record.part).questions.push(record);
  next = groups;
} else {
  next = [...current, ...records];
}
writeFileSync(tablePath, `${JSON.stringify(next, null, 2)}\n`);

const answers = {};
for (const record of records) {
  const key = (record.question ?? record).answer;
  answers[key] = (answers[key] ?? 0) + 1;
}
console.log(`${table}: appended ${records.length}; answers in this batch ${JSON.stringify(answers)}`);
