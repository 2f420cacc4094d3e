#!/usr/bin/env node
// Compares the English voices the system's packages offer by how well an offline recogniser
// (PocketSphinx with its US English model) understands them reading sentences of the content:
// the word error rate, and the pace in words a minute. No one can listen on a build machine,
// so this is how the voices of plan.mjs were chosen; run it again when the packages change.
// Usage: node scripts/audio/compare-voices.mjs [--sentences 50] [--seed 7]
import { execFile } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { seededRandom } from "../seeded-random.mjs";
import { synthesize } from "./engines.mjs";
import { loadContent } from "./plan.mjs";

const run = promisify(execFile);
const MODEL = "/usr/share/pocketsphinx/model/en-us";

const CANDIDATES = [
  ["Festival HTS slt (US, female)", "festival", "cmu_us_slt_arctic_hts"],
  ["Festival diphone kal (US, male)", "festival", "kal_diphone"],
  ["Festival diphone ked (US, male)", "festival", "ked_diphone"],
  ["Flite slt (US, female)", "flite", "slt"],
  ["Flite rms (US, male)", "flite", "rms"],
  ["Flite awb (Scottish, male)", "flite", "awb"],
  ["Flite kal16 (US, male)", "flite", "kal16"],
  ["espeak-ng en-us (male)", "espeak", "en-us"],
  ["espeak-ng en-us+f3 (female)", "espeak", "en-us+f3"],
  ["espeak-ng en-gb (male)", "espeak", "en-gb"],
  ["espeak-ng en-gb+f2 (female)", "espeak", "en-gb+f2"],
  ["espeak-ng en-gb-scotland (male)", "espeak", "en-gb-scotland"],
].map(([label, engine, name]) => ({ label, voice: { engine, name, stretch: 1 } }));

const words = (text) =>
  text
    .toLowerCase()
    .replace(/’/g, "'")
    .replace(/[^a-z0-9' ]+/g, " ")
    .split(/\s+/)
    .filter(Boolean);

function editDistance(a, b) {
  let row = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i += 1) {
    const next = [i];
    for (let j = 1; j <= b.length; j += 1) {
      next[j] = Math.min(row[j] + 1, next[j - 1] + 1, row[j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
    }
    row = next;
  }
  return row[b.length];
}

/** Sentences of five words or more from the conversations, talks, questions and passages. */
function sentences(count, seed) {
  const { listening, placement, shadowing } = loadContent();
  const lines = [
    ...listening.flatMap((group) => group.questions.flatMap((q) => q.script.split("\n"))),
    ...placement.filter((item) => item.area === "listening").map((item) => item.question.script),
    ...shadowing.flatMap((passage) => passage.turns.map((turn) => turn.text)),
  ].map((line) => line.replace(/^[A-Z]:\s*/, ""));
  const all = [
    ...new Set(
      lines
        .flatMap((line) => line.split(/(?<=[.!?])\s+/))
        .filter((s) => words(s).length >= 5 && !/\b(Mr|Ms|Mrs|Dr)\.$/.test(s)),
    ),
  ].sort();
  const random = seededRandom(seed);
  for (let i = all.length - 1; i > 0; i -= 1) {
    const j = Math.floor(random() * (i + 1));
    [all[i], all[j]] = [all[j], all[i]];
  }
  return all.slice(0, count);
}

/** Word errors, reference words and seconds of speech of one voice over the sentences. */
async function measure(voice, texts, workDir) {
  const spoken = await synthesize(
    texts.map((text) => ({ voice, text })),
    workDir,
  );
  let seconds = 0;
  const ids = [];
  for (const [index, path] of spoken.entries()) {
    const id = `s${index}`;
    await run("sox", [path, "-r", "16000", "-c", "1", "-b", "16", join(workDir, `${id}.wav`)]);
    seconds += Number((await run("soxi", ["-D", path])).stdout);
    ids.push(id);
  }
  writeFileSync(join(workDir, "list.ctl"), `${ids.join("\n")}\n`);
  const hypFile = join(workDir, "out.hyp");
  await run("pocketsphinx_batch", [
    ...["-adcin", "yes", "-adchdr", "44", "-cepdir", workDir, "-cepext", ".wav", "-ctl", join(workDir, "list.ctl")],
    ...[
      "-hyp",
      hypFile,
      "-hmm",
      `${MODEL}/en-us`,
      "-lm",
      `${MODEL}/en-us.lm.bin`,
      "-dict",
      `${MODEL}/cmudict-en-us.dict`,
    ],
    ...["-logfn", "/dev/null"],
  ]);
  // Each line is the words heard, then the utterance id and its score in brackets.
  const heard = new Map(
    readFileSync(hypFile, "utf8")
      .split("\n")
      .filter(Boolean)
      .map((line) => {
        const [, text, id] = /^(.*?)\s*\((\S+)\s+-?\d+\)$/.exec(line) ?? [null, "", ""];
        return [id, text];
      }),
  );
  let errors = 0;
  let total = 0;
  texts.forEach((text, index) => {
    const reference = words(text);
    errors += editDistance(reference, words(heard.get(`s${index}`) ?? ""));
    total += reference.length;
  });
  return { errors, total, seconds };
}

async function main() {
  const args = process.argv.slice(2);
  const option = (name, fallback) => (args.includes(name) ? Number(args[args.indexOf(name) + 1]) : fallback);
  const texts = sentences(option("--sentences", 50), option("--seed", 7));
  const pending = [...CANDIDATES];
  const rows = [];
  const worker = async () => {
    for (let candidate = pending.shift(); candidate; candidate = pending.shift()) {
      const workDir = mkdtempSync(join(tmpdir(), "quill-voices-"));
      try {
        rows.push({ label: candidate.label, ...(await measure(candidate.voice, texts, workDir)) });
      } finally {
        rmSync(workDir, { recursive: true, force: true });
      }
    }
  };
  await Promise.all(Array.from({ length: 4 }, worker));
  rows.sort((a, b) => a.errors / a.total - b.errors / b.total);
  console.log(`${texts.length} sentences, ${rows[0].total} words\n`);
  for (const { label, errors, total, seconds } of rows) {
    const rate = ((100 * errors) / total).toFixed(1).padStart(5);
    console.log(`${label.padEnd(34)} word error rate ${rate} %   ${Math.round((60 * total) / seconds)} words a minute`);
  }
}

await main();
