// Test-wiseness cues of the built-in question tables, each measured beside what chance would
// give. Chance is one simulated world per round: every item keeps its options and its set, and
// only the place of its key is drawn at random, so a table's size and its sets shape the range.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { seededRandom } from "../seeded-random.mjs";

export const DATA_DIR = fileURLToPath(new URL("../../src/content/data/", import.meta.url));
const read = (name) => JSON.parse(readFileSync(`${DATA_DIR}${name}`, "utf8"));
const LETTERS = ["A", "B", "C", "D"];

// A gloss is a bracketed note on an option, such as "（面会・診察の）予約" or "(formal)".
const GLOSS = /[（(][^）)]*[）)]/g;
const glossLength = (text) => (text.match(GLOSS) ?? []).reduce((sum, gloss) => sum + gloss.length, 0);
// Japanese and Chinese characters carry about twice the information of a Latin letter.
const visibleLength = (text) => [...text].reduce((sum, char) => sum + (char.charCodeAt(0) > 0x2e80 ? 2 : 1), 0);

export const passageOf = (stem) => stem.split("\n---\n")[0];

/** One item as the cue statistics see it. */
export function cueItem(table, question, group, position) {
  const k = question.choices.length;
  const lengths = question.choices.map((choice) => visibleLength(choice.text));
  const longest = Math.max(...lengths);
  const longestIndex = lengths.filter((length) => length === longest).length === 1 ? lengths.indexOf(longest) : -1;
  const glosses = question.choices.map((choice) => glossLength(choice.text));
  const topGloss = Math.max(...glosses);
  // The one option whose gloss is longer than every other option's (or the only glossed one).
  const glossIndex =
    topGloss > 0 && glosses.filter((g) => g === topGloss).length === 1 ? glosses.indexOf(topGloss) : -1;
  const keyIndex = question.choices.findIndex((choice) => choice.key === question.answer);
  const wrong = question.choices.filter((choice) => choice.key !== question.answer).map((choice) => choice.key);
  const explained = wrong.filter((key) => (question.explanation ?? "").includes(`(${key})`)).length;
  return {
    table,
    id: question.id,
    k,
    keyIndex,
    longestIndex,
    glossIndex,
    group,
    position,
    wrong: wrong.length,
    explained,
  };
}

function groupedByPassage(table, questions) {
  const seen = new Map();
  return questions.map((question) => {
    const passage = passageOf(question.stem);
    const count = (seen.get(passage) ?? 0) + 1;
    seen.set(passage, count);
    const blank = question.part === 6 ? Number(question.stem.split("\n---\n")[1]?.match(/___(\d+)___/)?.[1]) : NaN;
    return cueItem(table, question, passage, Number.isNaN(blank) ? count : blank);
  });
}

export function loadTables() {
  const listening = read("listening.json");
  const reading = [5, 6, 7].map((part) => read(`reading-part${part}.json`));
  const placement = read("placement.json");
  const tables = new Map();
  for (const group of listening) {
    tables.set(
      `listening part ${group.part}`,
      group.questions.map((q) => cueItem(`listening part ${group.part}`, q, q.setId ?? q.id, q.setNo ?? 1)),
    );
  }
  tables.set(
    "reading part 5",
    reading[0].questions.map((q) => cueItem("reading part 5", q, q.id, 1)),
  );
  tables.set("reading part 6", groupedByPassage("reading part 6", reading[1].questions));
  tables.set("reading part 7", groupedByPassage("reading part 7", reading[2].questions));
  for (const area of ["grammar", "vocab", "reading"]) {
    const name = `placement ${area}`;
    tables.set(
      name,
      placement.filter((item) => item.area === area).map((item) => cueItem(name, item.question, item.question.id, 1)),
    );
  }
  const listeningItems = placement.filter((item) => item.area === "listening");
  tables.set(
    "placement listening 4-choice",
    listeningItems
      .filter((item) => item.step <= 3)
      .map((item) => cueItem("placement listening 4-choice", item.question, item.question.id, 1)),
  );
  tables.set(
    "placement listening 3-choice",
    listeningItems
      .filter((item) => item.step > 3)
      .map((item) => cueItem("placement listening 3-choice", item.question, item.question.id, 1)),
  );
  return { tables, listening, reading, placement };
}

// ---- statistics: each is a function of the items and one key index per item ----

const chiSquare = (counts, expected) =>
  counts.reduce((sum, count, i) => sum + (count - expected[i]) ** 2 / expected[i], 0);

function letterCounts(items, keys) {
  const counts = [0, 0, 0, 0];
  keys.forEach((key) => counts[key]++);
  return counts;
}

function groupsOf(items) {
  const groups = new Map();
  items.forEach((item, i) => groups.set(item.group, [...(groups.get(item.group) ?? []), i]));
  return [...groups.values()].filter((members) => members.length > 1);
}

const statistics = {
  letters: {
    label: "keys A/B/C/D",
    applies: () => true,
    value: (items, keys) => letterCounts(items, keys),
    show: (counts) => counts.slice(0, Math.max(...[3, ...counts.map((c, i) => (c > 0 ? i + 1 : 0))])).join("/"),
    // The letters are read one by one against their own ranges.
    perLetter: true,
  },
  positions: {
    label: "letter by position in set (chi-square)",
    // An even spread gives nothing away, so only the upper end of chance marks a cue.
    upperOnly: true,
    applies: (items) => groupsOf(items).length > 0,
    value: (items, keys) => {
      const k = items[0].k;
      const byPosition = new Map();
      for (const members of groupsOf(items))
        for (const i of members)
          byPosition.set(items[i].position, [...(byPosition.get(items[i].position) ?? []), keys[i]]);
      let sum = 0;
      for (const positionKeys of byPosition.values()) {
        const counts = new Array(k).fill(0);
        positionKeys.forEach((key) => counts[key]++);
        sum += chiSquare(
          counts,
          counts.map(() => positionKeys.length / k),
        );
      }
      return sum;
    },
  },
  longest: {
    label: "uniquely longest option is the key",
    applies: () => true,
    value: (items, keys) => items.filter((item, i) => item.longestIndex === keys[i]).length,
    of: (items) => items.filter((item) => item.longestIndex >= 0).length,
  },
  distinctSets: {
    label: "sets whose keys are all different",
    applies: (items) => groupsOf(items).length > 0,
    value: (items, keys) =>
      groupsOf(items).filter((members) => new Set(members.map((i) => keys[i])).size === members.length).length,
    of: (items) => groupsOf(items).length,
  },
  gloss: {
    label: "only or longer gloss is on the key",
    applies: (items) => items.some((item) => item.glossIndex >= 0),
    value: (items, keys) => items.filter((item, i) => item.glossIndex >= 0 && item.glossIndex === keys[i]).length,
    of: (items) => items.filter((item) => item.glossIndex >= 0).length,
  },
};

/** Where a statistic's observed figure falls among the simulated worlds. */
function quantiles(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
  return { low: at(0.025), high: at(0.975), mean: values.reduce((s, v) => s + v, 0) / values.length };
}

export function cueFigures(items, { rounds = 4000, seed = 20261217 } = {}) {
  const random = seededRandom(seed);
  const observed = items.map((item) => item.keyIndex);
  const worlds = Array.from({ length: rounds }, () => items.map((item) => Math.floor(random() * item.k)));
  const figures = [];
  for (const [name, statistic] of Object.entries(statistics)) {
    if (!statistic.applies(items)) continue;
    const of = statistic.of?.(items);
    if (statistic.perLetter) {
      const k = items[0].k;
      const counts = statistic.value(items, observed);
      const simulated = worlds.map((keys) => statistic.value(items, keys));
      for (let letter = 0; letter < k; letter++) {
        const range = quantiles(simulated.map((c) => c[letter]));
        figures.push({
          name: `${name}.${LETTERS[letter]}`,
          label: `key ${LETTERS[letter]}`,
          value: counts[letter],
          of: items.length,
          ...range,
        });
      }
      continue;
    }
    const value = statistic.value(items, observed);
    const range = quantiles(worlds.map((keys) => statistic.value(items, keys)));
    if (statistic.upperOnly) range.low = 0;
    figures.push({ name, label: statistic.label, value, of, ...range });
  }
  for (const figure of figures) figure.inside = figure.value >= figure.low && figure.value <= figure.high;
  return figures;
}

/** Share of the wrong options that the Japanese explanation names by their letter. */
export function explanationCoverage(items) {
  const wrong = items.reduce((sum, item) => sum + item.wrong, 0);
  const explained = items.reduce((sum, item) => sum + item.explained, 0);
  const complete = items.filter((item) => item.explained === item.wrong).length;
  return { wrong, explained, complete, items: items.length };
}

// ---- placement against the practice bank ----

const normal = (text) => text.toLowerCase().replace(/[‘’]/g, "'").replace(/\s+/g, " ").trim();
const sentencesOf = (text) =>
  text
    .split(/(?<=[.!?])\s+|\n+/)
    .map(normal)
    .filter((sentence) => sentence.length >= 20 && /[a-z]/.test(sentence));

/** English sentences of a placement item, the blank filled with the key where there is one. */
function placementSentences(question) {
  const key = question.choices.find((choice) => choice.key === question.answer)?.text ?? "";
  const english = [question.script ?? "", passageOf(question.stem).split("\n「")[0]].join("\n");
  return sentencesOf(english.replace(/-{3,}/g, key));
}

export function placementOverlap({ listening, reading, placement }) {
  const practice = new Map();
  const note = (sentence, id) => practice.has(sentence) || practice.set(sentence, id);
  for (const group of listening) for (const q of group.questions) sentencesOf(q.script).forEach((s) => note(s, q.id));
  for (const q of reading[0].questions) {
    const key = q.choices.find((choice) => choice.key === q.answer)?.text ?? "";
    sentencesOf(q.stem.replace(/-{3,}/g, key)).forEach((s) => note(s, q.id));
    note(normal(q.stem), q.id);
  }
  for (const pool of reading.slice(1))
    for (const q of pool.questions)
      sentencesOf(passageOf(q.stem).replace(/___\d+___/g, " ")).forEach((s) => note(s, q.id));
  const shared = [];
  for (const item of placement) {
    const hits = [...placementSentences(item.question), normal(item.question.stem)].filter((s) => practice.has(s));
    if (hits.length > 0)
      shared.push({ id: item.question.id, area: item.area, practiceId: practice.get(hits[0]), sentence: hits[0] });
  }
  // The same item reworded a little (a name or a place changed) is still the same item.
  const words = (text) => new Set(normal(text).match(/[a-z]+|-{3,}/g) ?? []);
  const practiceStems = reading[0].questions.map((q) => ({ id: q.id, words: words(q.stem) }));
  const similar = [];
  for (const item of placement.filter((it) => it.area === "grammar" || it.area === "vocab")) {
    const own = words(item.question.stem.split("\n")[0]);
    for (const other of practiceStems) {
      const common = [...own].filter((word) => other.words.has(word)).length;
      const share = common / (own.size + other.words.size - common);
      if (share >= 0.5) similar.push({ id: item.question.id, area: item.area, practiceId: other.id, share });
    }
  }
  const passages = new Map();
  for (const item of placement.filter((it) => it.area === "reading")) {
    const passage = normal(passageOf(item.question.stem));
    passages.set(passage, [...(passages.get(passage) ?? []), item.question.id]);
  }
  const sharedPassages = [...passages.values()].filter((ids) => ids.length > 1);
  return { shared, similar, sharedPassages };
}
