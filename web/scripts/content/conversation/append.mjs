#!/usr/bin/env node
// Appends an authored batch to the shadowing or speaking-drill table. New records get their
// id and audio object path here, once; records already in the table are never touched. The
// batch is refused as a whole when any record breaks the table's form, so a half-valid batch
// never lands.
//
// Usage: node append.mjs shadowing|drills <batch.mjs>
// A shadowing batch exports `passages`, each
//   { band, genre, title, turns: [[speaker, sentence, ...]], ja: [turn translation],
//     vocab?: [[term, ja, ko, zh] | [term, meaning]], ko: [title, [turns]], zh: [title, [turns]] }
// Vocab given as [term, meaning] is language-neutral and gets no overlay.
// A drill batch exports `band`, `patterns` ({ name: [ko, zh] } for names new to the table) and
// `items`, each [pattern, ja, en, alts | null, hint, [koJa, koHint], [zhJa, zhHint]].
import { randomBytes } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const dataDir = fileURLToPath(new URL("../../../src/content/data/", import.meta.url));
const JAPANESE = /[\u3040-\u30ff\u4e00-\u9fff]/;
const KANA = /[\u3040-\u30ff]/;
const HANGUL = /[\uac00-\ud7af]/;
const HAN = /[\u4e00-\u9fff]/;
const GENRES = ["conversation", "workplace", "monologue", "announcement"];
const SENTENCE = /^[A-Z0-9"'(].*[.!?]["')]?$/;

const isKorean = (text) => typeof text === "string" && HANGUL.test(text);
const isChinese = (text) => typeof text === "string" && HAN.test(text) && !KANA.test(text);
const isJapanese = (text) => typeof text === "string" && KANA.test(text);
const isEnglish = (text) =>
  typeof text === "string" && text.trim() !== "" && !JAPANESE.test(text) && !HANGUL.test(text);

function checkTranslations(label, list, count, test, faults) {
  if (!Array.isArray(list) || list.length !== count) faults.push(`${label}: ${list?.length} parts for ${count} turns`);
  else
    list.forEach((text, index) => {
      if (!test(text) || text.includes("／")) faults.push(`${label} ${index + 1}: wrong language or a stray ／`);
    });
}

// Practice units: an interjection such as "Sure." is said together with the sentence after it
// (or before it, at the end of a turn) rather than drilled on its own.
function practiceUnits(sentences) {
  const units = [];
  let pending = "";
  for (const sentence of sentences) {
    const joined = pending ? `${pending} ${sentence}` : sentence;
    if (sentence.split(" ").length <= 2) pending = joined;
    else {
      units.push(joined);
      pending = "";
    }
  }
  if (pending && units.length) units[units.length - 1] += ` ${pending}`;
  else if (pending) units.push(pending);
  return units;
}

function shadowingRecords(batch, table, faults) {
  const next = {};
  for (const record of table) {
    const number = Number(record.id.split("-").at(-1));
    next[record.band] = Math.max(next[record.band] ?? 1, number + 1);
  }
  return batch.passages.map((raw, index) => {
    const label = `passage ${index + 1} (${raw.title})`;
    if (![1, 2, 3, 4].includes(raw.band)) faults.push(`${label}: band ${raw.band}`);
    if (!GENRES.includes(raw.genre)) faults.push(`${label}: genre ${raw.genre}`);
    if (!isJapanese(raw.title)) faults.push(`${label}: title is not Japanese`);
    const turns = raw.turns.map(([speaker, ...sentences]) => {
      if (!isEnglish(speaker) || sentences.length === 0) faults.push(`${label}: empty turn of ${speaker}`);
      for (const sentence of sentences) {
        if (!isEnglish(sentence) || !SENTENCE.test(sentence)) faults.push(`${label}: not a sentence: ${sentence}`);
      }
      return { speaker, sentences };
    });
    const text = turns
      .flatMap((turn) => turn.sentences)
      .join(" ")
      .toLowerCase();
    checkTranslations(`${label} ja`, raw.ja, turns.length, isJapanese, faults);
    checkTranslations(`${label} ko`, raw.ko?.[1], turns.length, isKorean, faults);
    checkTranslations(`${label} zh`, raw.zh?.[1], turns.length, isChinese, faults);
    if (!isKorean(raw.ko?.[0])) faults.push(`${label}: ko title`);
    if (!isChinese(raw.zh?.[0])) faults.push(`${label}: zh title`);

    const vocab = raw.vocab ?? [];
    const overlaid = vocab.length > 0 && vocab.every((entry) => entry.length === 4);
    for (const [term, meaning, ko, zh] of vocab) {
      if (!text.includes(term.toLowerCase())) faults.push(`${label}: vocab ${term} is not in the passage`);
      if (!meaning?.trim()) faults.push(`${label}: vocab ${term} has no meaning`);
      if (overlaid && (!isKorean(ko) || !isChinese(zh))) faults.push(`${label}: vocab ${term} overlay`);
    }
    if (vocab.length > 0 && !overlaid && vocab.some((entry) => entry.length !== 2)) {
      faults.push(`${label}: vocab mixes overlaid and language-neutral entries`);
    }

    const id = `sh-b${raw.band}-${next[raw.band] ?? 1}`;
    next[raw.band] = (next[raw.band] ?? 1) + 1;
    const vocabOverlay = (column) =>
      overlaid ? { vocab: vocab.map((entry) => ({ term: entry[0], meaning: entry[column] })) } : {};
    return {
      id,
      band: raw.band,
      genre: raw.genre,
      title: raw.title,
      turns: turns.map((turn) => ({ speaker: turn.speaker, text: turn.sentences.join(" ") })),
      sentences: turns.flatMap((turn) => practiceUnits(turn.sentences)),
      translation: raw.ja.join("／"),
      ...(vocab.length ? { vocab: vocab.map(([term, meaning]) => ({ term, meaning })) } : {}),
      audioUrl: `audio/shadowing/${id}.mp3`,
      i18n: {
        ko: { title: raw.ko[0], translation: raw.ko[1].join("／"), ...vocabOverlay(2) },
        "zh-TW": { title: raw.zh[0], translation: raw.zh[1].join("／"), ...vocabOverlay(3) },
      },
    };
  });
}

function drillRecords(batch, table, faults) {
  const { band, items } = batch;
  if (![1, 2, 3, 4].includes(band)) faults.push(`band ${band}`);
  const known = {};
  for (const drill of table) known[drill.pattern] = [drill.i18n.ko.pattern, drill.i18n["zh-TW"].pattern];
  for (const [name, names] of Object.entries(batch.patterns ?? {})) {
    if (known[name] && known[name].join() !== names.join())
      faults.push(`pattern ${name} translated differently before`);
    if (!JAPANESE.test(name)) faults.push(`pattern ${name} is not Japanese`);
    if (!isKorean(names[0]) || !isChinese(names[1])) faults.push(`pattern ${name} overlay`);
    known[name] = names;
  }
  const ofBand = table.filter((drill) => drill.band === band);
  const tag = ofBand[0]?.id.split("-")[2] ?? randomBytes(4).toString("hex");
  let number = ofBand.length + 1;
  const seen = new Set(table.map((drill) => drill.en.toLowerCase()));
  return items.map(([pattern, ja, en, alts, hint, ko, zh], index) => {
    const label = `item ${index + 1} (${en})`;
    if (!known[pattern]) faults.push(`${label}: pattern ${pattern} has no translations`);
    if (!JAPANESE.test(ja)) faults.push(`${label}: ja is not Japanese`);
    if (!isEnglish(en) || !SENTENCE.test(en)) faults.push(`${label}: en is not an English sentence`);
    if (seen.has(en.toLowerCase())) faults.push(`${label}: en repeats another drill`);
    seen.add(en.toLowerCase());
    if (
      alts !== null &&
      (!Array.isArray(alts) || alts.length === 0 || alts.some((alt) => !isEnglish(alt) || alt === en))
    ) {
      faults.push(`${label}: alts`);
    }
    if (!JAPANESE.test(hint)) faults.push(`${label}: hint is not Japanese`);
    if (!isKorean(ko?.[0]) || !isKorean(ko?.[1])) faults.push(`${label}: ko overlay`);
    if (!isChinese(zh?.[0]) || !isChinese(zh?.[1])) faults.push(`${label}: zh overlay`);
    const id = `sp-b${band}-${tag}-${number++}`;
    return {
      id,
      band,
      pattern,
      ja,
      en,
      ...(alts ? { alts } : {}),
      hint,
      audioUrl: `audio/speaking/${id}.mp3`,
      i18n: {
        ko: { ja: ko[0], hint: ko[1], pattern: known[pattern]?.[0] },
        "zh-TW": { ja: zh[0], hint: zh[1], pattern: known[pattern]?.[1] },
      },
    };
  });
}

const [tableName, batchPath] = process.argv.slice(2);
const tables = {
  shadowing: { file: "shadowing.json", build: shadowingRecords },
  drills: { file: "speaking-drills.json", build: drillRecords },
};
const chosen = tables[tableName];
if (!chosen || !batchPath) {
  console.error("usage: append.mjs shadowing|drills <batch.mjs>");
  process.exit(2);
}
const tablePath = `${dataDir}${chosen.file}`;
const table = JSON.parse(readFileSync(tablePath, "utf8"));
const batch = await import(pathToFileURL(resolve(batchPath)).href);
const faults = [];
const records = chosen.build(batch, table, faults);
if (faults.length) {
  console.error(faults.join("\n"));
  process.exit(1);
}
const updated = [...table, ...records];
writeFileSync(tablePath, `${JSON.stringify(updated, null, 2)}\n`);

const count = (key) => {
  const counts = {};
  for (const record of updated) counts[key(record)] = (counts[key(record)] ?? 0) + 1;
  return JSON.stringify(counts);
};
console.log(`${tableName}: appended ${records.length}, now ${updated.length}; by band ${count((r) => r.band)}`);
if (tableName === "shadowing") {
  console.log(`by band and genre ${count((r) => `${r.band}${r.genre[0]}`)}`);
  console.log(
    `without vocab ${updated.filter((r) => !r.vocab).length}, vocab without overlay ${updated.filter((r) => r.vocab && !r.i18n.ko.vocab).length}`,
  );
} else {
  console.log(`without alts ${updated.filter((r) => !r.alts).length}`);
}
