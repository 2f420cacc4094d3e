// Appends an authored batch to a reading pool: gives each question a fresh id,
// places the answers so the keys stay balanced, fills the {n} letter placeholders
// of the explanations, and refuses the batch if any question fails the checks.
//
// Usage: node add-batch.mjs <batch.mjs>
// The batch module exports { part, items } (part 5) or { part, sets } (parts 6, 7):
//   part 5 item:      [stem, choices, difficulty, skill, ja, ko, zhTW, fixedAnswer?]
//   part 6/7 set:     { passage, items: [[blank | question, choices, difficulty, skill, ja, ko, zhTW, fixedAnswer?]] }
// The first choice is the answer and the choices are shuffled, unless fixedAnswer
// (an index) is given: then the order stays and that choice is the answer.
// In the explanations {0} to {3} stand for the letter of the authored choice.
import { randomInt, randomUUID } from "node:crypto";
import { writeFileSync } from "node:fs";
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { KEYS, poolPath, questionProblems, readPool } from "./check-pools.mjs";

function shuffle(list) {
  const out = [...list];
  for (let i = out.length - 1; i > 0; i--) {
    const j = randomInt(i + 1);
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

// Answer keys for the shuffled questions, topping up the rarest keys first.
function balancedKeys(existing, count) {
  const counts = Object.fromEntries(KEYS.map((k) => [k, existing.filter((a) => a === k).length]));
  const picked = [];
  for (let i = 0; i < count; i++) {
    const least = Math.min(...Object.values(counts));
    const candidates = KEYS.filter((k) => counts[k] === least);
    const key = candidates[randomInt(candidates.length)];
    counts[key]++;
    picked.push(key);
  }
  return shuffle(picked);
}

function stemOf(part, passage, target) {
  if (part === 5) return target;
  const question = part === 6 ? `Choose the best option for blank ___${target}___.` : target;
  return `${passage.trim()}\n---\n${question}`;
}

function build(part, entry, answerKey) {
  const [target, authored, difficulty, skill, ja, ko, zh, fixedAnswer] = entry.item;
  // order[i] = authored index of the choice shown under KEYS[i]
  let order;
  if (fixedAnswer !== undefined) order = authored.map((_, i) => i);
  else {
    const rest = shuffle([1, 2, 3]);
    order = KEYS.map((key) => (key === answerKey ? 0 : rest.shift()));
  }
  const letterOf = (authoredIndex) => KEYS[order.indexOf(authoredIndex)];
  const letters = (text) => text.trim().replace(/\{(\d)\}/g, (_, n) => letterOf(Number(n)));
  return {
    id: randomUUID(),
    part,
    stem: stemOf(part, entry.passage, target).trim(),
    choices: order.map((authoredIndex, i) => ({ key: KEYS[i], text: authored[authoredIndex] })),
    answer: letterOf(fixedAnswer ?? 0),
    explanation: letters(ja),
    difficulty,
    skill,
    i18n: { ko: { explanation: letters(ko) }, "zh-TW": { explanation: letters(zh) } },
  };
}

async function main() {
  const file = process.argv[2];
  if (!file) throw new Error("usage: node add-batch.mjs <batch.mjs>");
  const { default: batch } = await import(pathToFileURL(resolve(file)).href);
  const { part } = batch;
  const entries =
    part === 5
      ? batch.items.map((item) => ({ item }))
      : batch.sets.flatMap((set) => set.items.map((item) => ({ passage: set.passage, item })));
  const pool = readPool(part);
  const fixedKeys = entries.filter((e) => e.item[7] !== undefined).map((e) => KEYS[e.item[7]]);
  const keys = balancedKeys([...pool.questions.map((q) => q.answer), ...fixedKeys], entries.length - fixedKeys.length);
  const questions = entries.map((e) => build(part, e, e.item[7] !== undefined ? undefined : keys.shift()));
  const problems = questions.flatMap((q, i) =>
    questionProblems(part, q).map((p) => `item ${i} (${q.stem.slice(-60)}): ${p}`),
  );
  if (problems.length) {
    console.error(problems.join("\n"));
    process.exit(1);
  }
  pool.questions.push(...questions);
  writeFileSync(poolPath(part), `${JSON.stringify(pool, null, 2)}\n`);
  console.log(`part ${part}: added ${questions.length}, now ${pool.questions.length}`);
}

await main();
