// Checks the built-in reading pools (parts 5 to 7) as authored data and prints
// their distributions, so a batch can be reviewed before it is committed.
// Usage: node check-pools.mjs [--final]   (--final also requires the full sizes)
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

export const DATA_DIR = fileURLToPath(new URL("../../../src/content/data/", import.meta.url));
export const PARTS = [5, 6, 7];
export const KEYS = ["A", "B", "C", "D"];
export const SKILLS = {
  5: [
    "tense-voice",
    "preposition",
    "conjunction",
    "relative",
    "part-of-speech",
    "comparison",
    "verbal",
    "pronoun",
    "agreement",
    "vocab-verb",
    "vocab-noun-adj",
  ],
  6: ["connector", "tense-context", "vocab-context", "grammar", "sentence-insert"],
  7: ["gist", "detail", "not-true", "inference", "synonym", "intent", "sentence-position", "cross-reference"],
};
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const POOL_KEYS = ["examId", "part", "questions", "usedIds"];
const QUESTION_KEYS = ["id", "part", "stem", "choices", "answer", "explanation", "difficulty", "skill", "i18n"];
const LOCALES = ["ko", "zh-TW"];

export const poolPath = (part) => `${DATA_DIR}reading-part${part}.json`;
export const readPool = (part) => JSON.parse(readFileSync(poolPath(part), "utf8"));

const filled = (text) => typeof text === "string" && text.trim().length > 0;
const sameKeys = (object, keys) =>
  object !== null && typeof object === "object" && JSON.stringify(Object.keys(object)) === JSON.stringify(keys);

function stemProblems(part, stem) {
  if (part === 5) {
    return stem.split("-------").length === 2 ? [] : ["part 5 stem needs exactly one -------"];
  }
  const [passage, ...rest] = stem.split("\n---\n");
  if (rest.length !== 1 || !filled(passage) || !filled(rest[0])) {
    return ["stem needs the passage, one line ---, and the question"];
  }
  if (part === 6) {
    const blanks = [...passage.matchAll(/___(\d+)___/g)].map((m) => Number(m[1]));
    const asked = rest[0].match(/___(\d+)___/);
    if (JSON.stringify(blanks) !== JSON.stringify([1, 2, 3, 4]))
      return ["passage needs blanks ___1___ to ___4___ in order"];
    if (!asked) return ["question must name its blank"];
  }
  return [];
}

export function questionProblems(part, q) {
  const problems = [];
  if (!sameKeys(q, QUESTION_KEYS)) problems.push(`fields must be ${QUESTION_KEYS.join(", ")}`);
  if (!UUID_V4.test(q.id ?? "")) problems.push("id is not a lower-case v4 UUID");
  if (q.part !== part) problems.push(`part must be ${part}`);
  if (!filled(q.stem)) problems.push("empty stem");
  else problems.push(...stemProblems(part, q.stem));
  const keys = (q.choices ?? []).map((c) => c.key);
  if (JSON.stringify(keys) !== JSON.stringify(KEYS)) problems.push("choices must be keyed A to D");
  const texts = (q.choices ?? []).map((c) => c.text);
  if (!texts.every(filled) || new Set(texts).size !== texts.length)
    problems.push("choice texts must be filled and distinct");
  if (!keys.includes(q.answer)) problems.push("answer is not a choice key");
  if (!filled(q.explanation)) problems.push("empty explanation");
  if (!Number.isInteger(q.difficulty) || q.difficulty < 1 || q.difficulty > 4)
    problems.push("difficulty must be 1 to 4");
  if (!SKILLS[part].includes(q.skill)) problems.push(`skill ${q.skill} is not a skill of part ${part}`);
  if (!sameKeys(q.i18n, LOCALES)) problems.push("i18n must hold ko and zh-TW");
  else
    for (const locale of LOCALES) {
      if (!sameKeys(q.i18n[locale], ["explanation"]) || !filled(q.i18n[locale].explanation)) {
        problems.push(`i18n.${locale} must overlay only a filled explanation`);
      }
    }
  const leftover = [q.explanation, ...LOCALES.map((l) => q.i18n?.[l]?.explanation)].some((t) => /\{\d\}/.test(t ?? ""));
  if (leftover) problems.push("explanation still holds a {n} placeholder");
  return problems;
}

export function poolProblems(part, pool, { final }) {
  const problems = [];
  if (!sameKeys(pool, POOL_KEYS)) problems.push(`pool fields must be ${POOL_KEYS.join(", ")}`);
  if (pool.examId !== "toeic-lr" || pool.part !== part) problems.push("pool must be toeic-lr of its part");
  if (!Array.isArray(pool.usedIds) || pool.usedIds.length) problems.push("usedIds must be empty");
  pool.questions.forEach((q, i) => problems.push(...questionProblems(part, q).map((p) => `#${i} ${q.id}: ${p}`)));
  if (final) {
    if (pool.questions.length !== 100) problems.push(`has ${pool.questions.length} questions, needs 100`);
    for (const d of [1, 2, 3, 4]) {
      const n = pool.questions.filter((q) => q.difficulty === d).length;
      if (n !== 25) problems.push(`difficulty ${d}: ${n}, needs 25`);
    }
  }
  return problems;
}

function tally(values) {
  const counts = {};
  for (const v of values) counts[v] = (counts[v] ?? 0) + 1;
  return Object.entries(counts)
    .sort()
    .map(([k, n]) => `${k}=${n}`)
    .join(" ");
}

function main() {
  const final = process.argv.includes("--final");
  const problems = [];
  const seen = new Set();
  for (const part of PARTS) {
    const pool = readPool(part);
    problems.push(...poolProblems(part, pool, { final }).map((p) => `part ${part} ${p}`));
    for (const q of pool.questions) {
      if (seen.has(q.id)) problems.push(`part ${part}: id ${q.id} is used twice`);
      seen.add(q.id);
    }
    const qs = pool.questions;
    console.log(`part ${part}: ${qs.length} questions`);
    console.log(`  difficulty ${tally(qs.map((q) => q.difficulty))}`);
    console.log(`  answer     ${tally(qs.map((q) => q.answer))}`);
    console.log(`  skill      ${tally(qs.map((q) => q.skill))}`);
  }
  for (const p of problems) console.error(p);
  process.exit(problems.length ? 1 : 0);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) main();
