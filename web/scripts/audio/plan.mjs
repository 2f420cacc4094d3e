// What every built-in audio object says, in whose voice and with which pauses. The renderer turns
// this plan into files; the manifest records the text each file was made from, so a test can tell
// when the content moved on without the audio.
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";

export const DATA_DIR = new URL("../../src/content/data/", import.meta.url);
export const MANIFEST_URL = new URL("audio-manifest.json", DATA_DIR);

const read = (name) => JSON.parse(readFileSync(new URL(name, DATA_DIR), "utf8"));

/**
 * The voices of the recordings. They were chosen by the word error rate of an offline recogniser
 * (PocketSphinx with its US English model) on sentences of the content, against the other voices
 * the system's packages offer; `make audio-voices` measures them again. On its 50 sentences:
 * Flite's rms 8.9 %, Festival's HTS voice slt 10.7 %, Flite's slt 12.7 %, kal16 15.6 % and awb
 * 16.2 % (a Scottish speaker, an accent the recogniser was not trained on), Festival's diphone
 * voices kal and ked 16.4 % and 21.8 %, espeak-ng's English voices 74 % to 90 %; on 50 others
 * HTS slt 7.6 %, rms 8.8 %, kal16 10.8 %, awb 14.2 %, Flite's slt 14.9 %. `main` voices carry the
 * content, awb for its accent rather than kal16; a spare one speaks only when a recording has
 * more speakers of its sex than there are main voices. `stretch` slows a voice from its own pace
 * to the exam's, about 155 words a minute.
 */
export const VOICES = {
  "us-female": {
    engine: "festival",
    name: "cmu_us_slt_arctic_hts",
    sex: "female",
    accent: "US",
    main: true,
    stretch: 1.09,
  },
  "us-male": { engine: "flite", name: "rms", sex: "male", accent: "US", main: true, stretch: 1.02 },
  "scottish-male": { engine: "flite", name: "awb", sex: "male", accent: "Scottish", main: true, stretch: 1.13 },
  "us-male-2": { engine: "flite", name: "kal16", sex: "male", accent: "US", main: false, stretch: 1.07 },
  "us-female-2": { engine: "flite", name: "slt", sex: "female", accent: "US", main: false, stretch: 1.14 },
};

const voicesOf = (sex, main) =>
  Object.keys(VOICES).filter(
    (voice) => VOICES[voice].sex === sex && (main === undefined || VOICES[voice].main === main),
  );
const other = (sex) => (sex === "female" ? "male" : "female");

// Silence after each piece, in seconds: a short breath between turns of a conversation, the
// beat after a response's letter, and the longer gap the exam leaves between a spoken question
// and each of its lettered responses.
export const PAUSE = { turn: 0.6, letter: 0.3, response: 1.6, end: 0.5 };

export const textHash = (text) => createHash("sha256").update(text).digest("hex");
const seedOf = (text) => parseInt(textHash(text).slice(0, 8), 16);
const pick = (pool, seed) => pool[seedOf(seed) % pool.length];
const sexFor = (seed) => (seedOf(`${seed}:sex`) % 2 === 0 ? "female" : "male");

/** A main voice of `sex` not yet taken, else a spare one, else any of that sex again. */
function voiceFor(sex, seed, taken = new Set()) {
  for (const pool of [voicesOf(sex, true), voicesOf(sex, false)]) {
    const free = pool.filter((voice) => !taken.has(voice));
    if (free.length) return pick(free, seed);
  }
  return pick(voicesOf(sex), seed);
}

// A conversation line starts with its speaker's label: "M:", "W:", "Clerk:".
const LABELLED = /^([^:\n]{1,24}):\s*(.*)$/;

// Names in the content whose speaker is a woman or a man; a title settles the rest.
const WOMEN = new Set(
  "Alice Alma Amy Anna Chloe Claire Dana Emma Grace Hana Helen Isabel Ivy Jenny Karen Kate Lena Linda Lisa Lucy Mei Mia Nadia Nina Nora Olivia Priya Rachel Rosa Ruth Sandra Sara Sophie Tessa Tina Yuki Yumi".split(
    " ",
  ),
);
const MEN = new Set(
  "Amir Ben Callum Carlos Daniel Dev Eric Ethan Felix Frank Greg Haruto Hiro Jake Jason Jay Jonas Ken Kevin Leo Luke Marcus Mark Martin Mike Noah Omar Paul Pedro Raj Ray Ryan Tom Tyler Victor Will".split(
    " ",
  ),
);

/** The sex a speaker's label names, or null when it names none (a role such as "Clerk"). */
export function sexOfSpeaker(label) {
  if (/^(W|Woman)\d*$/.test(label) || /^(Ms|Mrs|Miss)\.? /.test(label) || WOMEN.has(label)) return "female";
  if (/^(M|Man)\d*$/.test(label) || /^Mr\.? /.test(label) || MEN.has(label)) return "male";
  return null;
}

/** The sex of a speaker who names themselves in `text` ("This is Jenny calling"), else null. */
export function sexOfNarrator(text) {
  const [, name] = /\b(?:[Tt]his is|I am|I'm|[Mm]y name is)\s+((?:M[rs]s?\. )?[A-Z][a-z]+)/.exec(text) ?? [];
  return name ? sexOfSpeaker(name) : null;
}

/**
 * A voice for each speaker of one recording: speakers of a known sex get a voice of that sex,
 * the others the sex the recording lacks so far, and no two speakers share a voice while the
 * pool has another.
 */
export function castSpeakers(speakers, seed, firstSex = sexFor(seed)) {
  const cast = new Map();
  const taken = new Set();
  const sexes = new Map(speakers.map((speaker) => [speaker, sexOfSpeaker(speaker)]));
  let next = firstSex;
  for (const speaker of speakers) {
    const known = sexes.get(speaker);
    const sex = known ?? ([...sexes.values()].includes(next) ? other(next) : next);
    sexes.set(speaker, sex);
    const voice = voiceFor(sex, `${seed}:${speaker}`, taken);
    cast.set(speaker, voice);
    taken.add(voice);
    next = other(sex);
  }
  return cast;
}

/** Turns as speaker and text; a line without a label continues with the one before. */
function turnsOf(script) {
  const turns = [];
  for (const line of script.split("\n")) {
    if (!line.trim()) continue;
    const [, speaker, text] = LABELLED.exec(line) ?? [null, turns.at(-1)?.speaker ?? "Speaker", line];
    turns.push({ speaker, text: text.trim() });
  }
  return turns;
}

function conversation(turns, seed) {
  const speakers = [...new Set(turns.map((turn) => turn.speaker))];
  // One speaker under a role's name ("Announcer") may still name themselves.
  const named = speakers.length === 1 ? sexOfNarrator(turns.map((turn) => turn.text).join(" ")) : null;
  const cast = castSpeakers(speakers, seed, named ?? undefined);
  return turns.map((turn) => ({ voice: cast.get(turn.speaker), text: turn.text, pause: PAUSE.turn }));
}

function talk(text, seed) {
  return [{ voice: voiceFor(sexOfNarrator(text) ?? sexFor(seed), seed), text, pause: PAUSE.end }];
}

/** A spoken question or remark, then three lettered responses in a second voice of the other sex. */
function responses(question, seed) {
  const sex = sexFor(seed);
  const asker = voiceFor(sex, `${seed}:ask`);
  const answerer = voiceFor(other(sex), `${seed}:answer`);
  return [
    { voice: asker, text: question.script, pause: PAUSE.response },
    ...question.choices.flatMap((choice) => [
      { voice: answerer, text: `${choice.key}.`, pause: PAUSE.letter },
      { voice: answerer, text: choice.text, pause: PAUSE.response },
    ]),
  ];
}

/** The text a recording is made from: each piece on its own line after its voice. */
const textOf = (segments) => segments.map((segment) => `${segment.voice}: ${segment.text}`).join("\n");

/** The built-in content tables that carry audio. */
export function loadContent() {
  return {
    listening: read("listening.json"),
    placement: read("placement.json"),
    shadowing: read("shadowing.json"),
    drills: read("speaking-drills.json"),
  };
}

/** Every audio object: the record id, its storage object path, its segments and their text. */
export function audioItems({ listening, placement, shadowing, drills }) {
  const items = [];
  const add = (id, file, segments) => items.push({ id, file, segments, text: textOf(segments) });
  for (const group of listening) {
    for (const question of group.questions) {
      // The questions of one set share one recording, so their voices follow the set.
      const seed = question.setId ?? question.id;
      const segments = question.part === 3 ? conversation(turnsOf(question.script), seed) : talk(question.script, seed);
      add(question.id, `audio/${question.id}.mp3`, segments);
    }
  }
  for (const { area, question } of placement) {
    if (area !== "listening") continue;
    const segments = question.part === 2 ? responses(question, question.id) : talk(question.script, question.id);
    add(question.id, `audio/${question.id}.mp3`, segments);
  }
  for (const passage of shadowing) {
    add(passage.id, `audio/shadowing/${passage.id}.mp3`, conversation(passage.turns, passage.id));
  }
  for (const drill of drills) {
    add(drill.id, `audio/speaking/${drill.id}.mp3`, talk(drill.en, drill.id));
  }
  return items;
}

export const readManifest = () => JSON.parse(readFileSync(MANIFEST_URL, "utf8"));

/** The committed record of what each object was made from: its file and the hash of its text. */
export function manifestOf(items) {
  return Object.fromEntries(items.map((item) => [item.id, { file: item.file, text: textHash(item.text) }]));
}

/** Ids whose object is not in the manifest, or was made from another text than the content's now. */
export function staleIds(items, manifest) {
  const current = manifestOf(items);
  const missing = Object.keys(current).filter((id) => !manifest[id]);
  const changed = Object.keys(current).filter(
    (id) => manifest[id] && (manifest[id].file !== current[id].file || manifest[id].text !== current[id].text),
  );
  return { missing, changed };
}
