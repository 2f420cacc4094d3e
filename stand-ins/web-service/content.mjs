// The service's answers drawn from the application's built-in content: question-bank
// pages per exam part and the daily set of ten, in the learner's language when the
// built-in records carry it.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const dataDir = join(dirname(fileURLToPath(import.meta.url)), "../../web/src/content/data");
export const pageSize = 20;
export const dailySize = 10;

function readJson(name) {
  return JSON.parse(readFileSync(join(dataDir, name), "utf8"));
}

// The record in `lang`: its overlay's fields over the Japanese-led original.
function localized(question, lang) {
  const { i18n, ...record } = question;
  const overlay = lang && i18n && typeof i18n === "object" ? i18n[lang] : undefined;
  return overlay && typeof overlay === "object" ? { ...record, ...overlay } : record;
}

// Where the cloud backend serves the lesson audio that the built-in records name by path.
const audioPrefix = "/storage/v1/object/public/content-images/";

/**
 * An item as the service sends it: `idPrefix` before the id, and the recording's full address on
 * `audioHost` (the cloud backend), or no recording when there is no host to serve it.
 */
function itemOf(question, lang, { idPrefix = "", audioHost } = {}) {
  const localizedRecord = localized(question, lang);
  const record = { ...localizedRecord, id: idPrefix + localizedRecord.id };
  if (typeof record.audioUrl === "string" && !/^https?:\/\//.test(record.audioUrl)) {
    if (audioHost) record.audioUrl = `${audioHost}${audioPrefix}${record.audioUrl}`;
    else delete record.audioUrl;
  }
  const band = Number.isInteger(record.difficulty) ? record.difficulty : undefined;
  return { id: record.id, part: record.part, ...(band ? { band } : {}), question: record };
}

let banks;
/** Exam part → built-in questions of that part. */
export function builtInBanks() {
  if (banks) return banks;
  banks = new Map();
  const add = (question) => {
    const list = banks.get(question.part) ?? [];
    list.push(question);
    banks.set(question.part, list);
  };
  for (const part of [5, 6, 7]) readJson(`reading-part${part}.json`).questions.forEach(add);
  for (const pool of readJson("listening.json")) pool.questions.forEach(add);
  return banks;
}

/**
 * One page of a part's bank after `since` (the cursor of the previous page); `options.idPrefix`
 * marks the ids, so a test can tell downloaded questions from the built-in ones they copy.
 */
export function bankPage(part, since, lang, options = {}) {
  const list = builtInBanks().get(part) ?? [];
  const start = /^\d+$/.test(since ?? "") ? Math.min(Number(since), list.length) : 0;
  const end = Math.min(start + pageSize, list.length);
  return {
    items: list.slice(start, end).map((question) => itemOf(question, lang, options)),
    next: end < list.length ? String(end) : null,
    cursor: String(end),
  };
}

/** The Japan calendar date (UTC plus nine hours) of an instant. */
export function japanDate(ms) {
  return new Date(ms + 9 * 3600_000).toISOString().slice(0, 10);
}

function seedOf(text) {
  let seed = 2166136261;
  for (const char of text) seed = Math.imul(seed ^ char.charCodeAt(0), 16777619) >>> 0;
  return seed;
}

/** Ten questions for the day, the same all day for one band and language. */
export function dailySet(date, band, lang, options = {}) {
  const all = [...builtInBanks().values()].flat();
  const near = band ? all.filter((question) => Math.abs((question.difficulty ?? 2) - band) <= 1) : all;
  const candidates = near.length >= dailySize ? near : all;
  let seed = seedOf(`${date}:${band ?? ""}`);
  const chosen = new Set();
  while (chosen.size < Math.min(dailySize, candidates.length)) {
    seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
    chosen.add(candidates[seed % candidates.length]);
  }
  return { date, items: [...chosen].map((question) => itemOf(question, lang, options)) };
}
