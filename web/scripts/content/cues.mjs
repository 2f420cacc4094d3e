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

// ---- what each cue points at: the index of one option, or -1 when the cue singles out none ----

const STOP = new Set(
  (
    "the a an and or but of to in on at for with by from as is are was were be been being it its this that " +
    "these those there their they them he she his her him we our you your i my me will would can could " +
    "should shall may might must do does did has have had not no yes so if than then what which who whom " +
    "when where why how about into over after before up out all any some more most very just also one"
  ).split(" "),
);
/** The content words of an English text, lower case, without a plural or past ending to tell them apart. */
export const contentWords = (text) =>
  new Set(
    (
      text
        .toLowerCase()
        .replace(/[‘’]/g, "'")
        .match(/[a-z][a-z']+/g) ?? []
    )
      .map((word) => word.replace(/'s$/, ""))
      .filter((word) => word.length > 2 && !STOP.has(word))
      .map((word) => word.replace(/(ies|es|s|ed|ing)$/, (ending) => (ending === "ies" ? "y" : ""))),
  );
const shared = (text, other) => [...contentWords(text)].filter((word) => other.has(word)).length;

/** The index of the one option for which `test` holds, else -1. */
const onlyOne = (flags) => (flags.filter(Boolean).length === 1 ? flags.indexOf(true) : -1);
/** The index of the one option with the strictly highest score, else -1. */
function uniqueTop(scores, eligible = scores.map(() => true)) {
  const open = scores.map((score, i) => (eligible[i] ? score : -Infinity));
  const top = Math.max(...open);
  if (top === -Infinity) return -1;
  return open.filter((score) => score === top).length === 1 ? open.indexOf(top) : -1;
}

// "May" with a capital is the month far more often than the verb, so only "may" counts.
const HEDGE =
  /\bmay\b|\b([Mm]ight|[Cc]ould|[Ll]ikely|[Uu]nlikely|[Pp]robably|[Pp]ossibly|[Pp]erhaps|[Mm]aybe|[Ss]eems?|[Aa]ppears? to|[Tt]ends? to|[Uu]sually|[Gg]enerally)\b|かもしれ|おそらく|たぶん|らしい|ようだ|可能性/;
const NUMBER =
  /\d|\b(one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|fifteen|twenty|thirty|forty|fifty|hundred|thousand|million|half|dozen|once|twice|first|second|third)\b|[一二三四五六七八九十百千万]+(時|分|日|人|個|枚|回|週|月|年|ドル|円|つ)/i;
// A sentence that opens with a word or phrase linking it to the one before it.
const CONNECTOR =
  /^(however|therefore|thus|hence|also|in addition|additionally|moreover|furthermore|besides|as a result|consequently|for example|for instance|instead|otherwise|meanwhile|nevertheless|nonetheless|still|similarly|likewise|in fact|indeed|then|after that|afterward|finally|first|second|third|next|because of this|for this reason|that is why|when that happens|either way|so|but|and|or|in that case|even so|on the other hand|in particular|until then|by then|at that time)\b/i;
const NOT_ADVERB = new Set([
  "supply",
  "apply",
  "reply",
  "rely",
  "comply",
  "ally",
  "family",
  "assembly",
  "only",
  "early",
]);
const isAdverb = (text) => /^[a-z]+ly$/i.test(text.trim()) && !NOT_ADVERB.has(text.trim().toLowerCase());

/** For each cue, the option it would pick in this question. */
function pointersOf(table, question, lengths) {
  const texts = question.choices.map((choice) => choice.text);
  const pointers = {
    shortest: uniqueTop(lengths.map((length) => -length)),
    hedge: onlyOne(texts.map((text) => HEDGE.test(text))),
    number: onlyOne(texts.map((text) => NUMBER.test(text))),
  };
  const script = question.script ?? "";
  if (/^listening part [34]$/.test(table)) {
    const words = contentWords(script);
    pointers.overlap = uniqueTop(texts.map((text) => shared(text, words)));
  }
  if (question.part === 6 && question.skill === "sentence-insert") {
    const words = contentWords(passageOf(question.stem).replace(/___\d+___/g, " "));
    const plain = texts.map((text) => !CONNECTOR.test(text.trim()));
    pointers.insertion = uniqueTop(
      texts.map((text) => -shared(text, words)),
      plain.some(Boolean) ? plain : undefined,
    );
  }
  if (table === "placement listening 3-choice") {
    const words = contentWords(script);
    const apart = texts.map((text) => shared(text, words) === 0);
    pointers.apart = apart.some(Boolean) ? uniqueTop(lengths, apart) : -1;
  }
  if (question.part === 6 && question.skill === "tense-context") {
    pointers.will = onlyOne(texts.map((text) => /\bwill\b/i.test(text)));
  }
  if (question.skill === "part-of-speech" || question.skill === "word-form") {
    pointers.adverb = onlyOne(texts.map(isAdverb));
  }
  return pointers;
}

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
  const pointers = pointersOf(table, question, lengths);
  const wrong = question.choices.filter((choice) => choice.key !== question.answer).map((choice) => choice.key);
  const explained = wrong.filter((key) => (question.explanation ?? "").includes(`(${key})`)).length;
  return {
    table,
    id: question.id,
    k,
    keyIndex,
    longestIndex,
    glossIndex,
    pointers,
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
  // The cues a learner carries from table to table, measured over every item at once.
  tables.set("all items", [...tables.values()].flat());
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

const sameChoiceCount = (items) => items.every((item) => item.k === items[0].k);

const groupCache = new WeakMap();

/** The sets of more than one item, each as item indexes in the order of their position. */
function groupsOf(items) {
  if (!groupCache.has(items)) groupCache.set(items, findGroups(items));
  return groupCache.get(items);
}

function findGroups(items) {
  const groups = new Map();
  items.forEach((item, i) => {
    const key = `${item.table}\u0000${item.group}`;
    groups.set(key, [...(groups.get(key) ?? []), i]);
  });
  return [...groups.values()]
    .filter((members) => members.length > 1)
    .map((members) => members.sort((a, b) => items[a].position - items[b].position));
}

/** Ranks from 1, ties sharing their mean rank. */
function ranks(values) {
  const order = values.map((value, i) => [value, i]).sort((a, b) => a[0] - b[0]);
  const result = new Array(values.length);
  for (let start = 0; start < order.length;) {
    let end = start;
    while (end + 1 < order.length && order[end + 1][0] === order[start][0]) end++;
    for (let j = start; j <= end; j++) result[order[j][1]] = (start + end) / 2 + 1;
    start = end + 1;
  }
  return result;
}

function spearman(xs, ys) {
  const rx = ranks(xs);
  const ry = ranks(ys);
  const mean = (rx.length + 1) / 2;
  let sxy = 0;
  let sxx = 0;
  let syy = 0;
  rx.forEach((x, i) => {
    sxy += (x - mean) * (ry[i] - mean);
    sxx += (x - mean) ** 2;
    syy += (ry[i] - mean) ** 2;
  });
  return sxx === 0 || syy === 0 ? 0 : sxy / Math.sqrt(sxx * syy);
}

/** A cue that singles out one option: how often that option is the key, among the items it singles one out in. */
const pointer = (name, label) => ({
  label,
  applies: (items) => items.some((item) => item.pointers[name] >= 0),
  value: (items, keys) => items.filter((item, i) => item.pointers[name] >= 0 && item.pointers[name] === keys[i]).length,
  of: (items) => items.filter((item) => item.pointers[name] >= 0).length,
});

const statistics = {
  letters: {
    label: "keys A/B/C/D",
    applies: (items) => sameChoiceCount(items),
    value: (items, keys) => letterCounts(items, keys),
    show: (counts) => counts.slice(0, Math.max(...[3, ...counts.map((c, i) => (c > 0 ? i + 1 : 0))])).join("/"),
    // The letters are read one by one against their own ranges.
    perLetter: true,
  },
  positions: {
    label: "letter by position in set (chi-square)",
    // An even spread gives nothing away, so only the upper end of chance marks a cue.
    upperOnly: true,
    applies: (items) => sameChoiceCount(items) && groupsOf(items).length > 0,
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
  shortest: pointer("shortest", "uniquely shortest option is the key"),
  hedge: pointer("hedge", "the only hedging option is the key"),
  number: pointer("number", "the only option with a number is the key"),
  overlap: pointer("overlap", "option sharing most script words is key"),
  insertion: pointer("insertion", "no opening connector, fewest shared words"),
  apart: pointer("apart", "no word of the question, then longest"),
  will: pointer("will", "the only 'will' form is the key"),
  adverb: pointer("adverb", "the only -ly adverb is the key"),
  repeats: {
    label: "same key letter as the set's item before",
    applies: (items) => groupsOf(items).length > 0,
    value: (items, keys) =>
      groupsOf(items).reduce(
        (sum, members) => sum + members.slice(1).filter((i, j) => keys[i] === keys[members[j]]).length,
        0,
      ),
    of: (items) => groupsOf(items).reduce((sum, members) => sum + members.length - 1, 0),
  },
  drift: {
    label: "key letter against place in set (rho)",
    applies: (items) => groupsOf(items).length > 0,
    value: (items, keys) => {
      const groups = groupsOf(items);
      return spearman(
        groups.flatMap((members) => members.map((_, place) => place)),
        groups.flatMap((members) => members.map((i) => keys[i])),
      );
    },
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

/** The fixed method of the report and the content test, so their figures are the same on every run. */
export const CHANCE_METHOD = { rounds: 4000, seed: 20261217 };

export function cueFigures(items, { rounds = CHANCE_METHOD.rounds, seed = CHANCE_METHOD.seed } = {}) {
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
