#!/usr/bin/env node
// Renders the audio of the built-in content with espeak-ng and lame, laid out under the
// storage object paths (audio/<id>.mp3, audio/shadowing/<id>.mp3, audio/speaking/<id>.mp3)
// so a storage bucket, or a local server in tests and development, can be filled from it.
// A manifest of what each file was made from lets a second run redo only changed records.
// Usage: node scripts/render-audio.mjs [--out build/audio] [--force]
import { execFile } from "node:child_process";
import { createHash } from "node:crypto";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { cpus, tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const run = promisify(execFile);
const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const dataDir = join(root, "web/src/content/data");

const FEMALE = ["en-us+f3", "en-gb+f2"];
const MALE = ["en-us", "en-gb-x-rp+m3"];
const SAMPLE_RATE = 22050;
const TURN_PAUSE = 0.6;
const CHOICE_PAUSE = 1.2;

const read = (name) => JSON.parse(readFileSync(join(dataDir, name), "utf8"));
const hashOf = (text) => createHash("sha256").update(text).digest("hex");
const pick = (voices, seed) => voices[parseInt(hashOf(seed).slice(0, 8), 16) % voices.length];

/** Easier material is read a little slower. */
const speedFor = (level) => (level <= 2 ? 150 : 170);

/** Part 3 turns are labelled M or W; each conversation gets its own pair of accents. */
function conversationSegments(script, seed, speed) {
  const voices = { M: pick(MALE, `${seed}:M`), W: pick(FEMALE, `${seed}:W`) };
  return script.split("\n").map((line) => {
    const [, label, text] = /^([A-Z]):\s*(.*)$/.exec(line) ?? [null, "M", line];
    return { voice: voices[label] ?? voices.M, text, speed, pause: TURN_PAUSE };
  });
}

/** A response item: one voice asks, another reads the lettered choices with pauses between. */
function responseSegments(question, seed, speed) {
  const asker = pick([...FEMALE, ...MALE], `${seed}:ask`);
  const answerer = pick(FEMALE.includes(asker) ? MALE : FEMALE, `${seed}:answer`);
  return [
    { voice: asker, text: question.script, speed, pause: CHOICE_PAUSE },
    ...question.choices.map((choice) => ({ voice: answerer, text: `${choice.key}. ${choice.text}`, speed, pause: CHOICE_PAUSE })),
  ];
}

function narration(text, seed, speed) {
  return [{ voice: pick([...FEMALE, ...MALE], seed), text, speed, pause: 0 }];
}

/** Every audio object with the spoken segments it is made of. */
export function audioJobs() {
  const jobs = [];
  for (const group of read("listening.json")) {
    for (const question of group.questions) {
      const seed = question.setId ?? question.id;
      const speed = speedFor(question.difficulty ?? 3);
      const segments = question.part === 3 ? conversationSegments(question.script, seed, speed) : narration(question.script, seed, speed);
      jobs.push({ path: `audio/${question.id}.mp3`, segments });
    }
  }
  for (const item of read("placement.json")) {
    const question = item.question;
    if (item.area !== "listening") continue;
    const speed = speedFor(item.step <= 3 ? 1 : 3);
    const segments = question.part === 2 ? responseSegments(question, question.id, speed) : narration(question.script, question.id, speed);
    jobs.push({ path: `audio/${question.id}.mp3`, segments });
  }
  for (const passage of read("shadowing.json")) {
    const speakers = [...new Set(passage.turns.map((turn) => turn.speaker))];
    const startFemale = parseInt(hashOf(passage.id).slice(0, 2), 16) % 2 === 0;
    const voiceOf = (speaker) => {
      const index = speakers.indexOf(speaker);
      const pool = (index % 2 === 0) === startFemale ? FEMALE : MALE;
      return pick(pool, `${passage.id}:${speaker}`);
    };
    const segments = passage.turns.map((turn) => ({ voice: voiceOf(turn.speaker), text: turn.text, speed: speedFor(passage.band), pause: TURN_PAUSE }));
    jobs.push({ path: `audio/shadowing/${passage.id}.mp3`, segments });
  }
  for (const drill of read("speaking-drills.json")) {
    jobs.push({ path: `audio/speaking/${drill.id}.mp3`, segments: narration(drill.en, drill.id, speedFor(drill.band)) });
  }
  return jobs;
}

/** The PCM samples of a WAV file that espeak-ng wrote (22,050 Hz, 16-bit, mono). */
function pcmOf(wav) {
  let offset = 12;
  while (offset + 8 <= wav.length) {
    const id = wav.toString("ascii", offset, offset + 4);
    const size = wav.readUInt32LE(offset + 4);
    if (id === "data") return wav.subarray(offset + 8, Math.min(wav.length, offset + 8 + size));
    offset += 8 + size;
  }
  throw new Error("espeak-ng wrote a WAV file without a data chunk");
}

function wavOf(pcm) {
  const header = Buffer.alloc(44);
  header.write("RIFF", 0, "ascii");
  header.writeUInt32LE(36 + pcm.length, 4);
  header.write("WAVEfmt ", 8, "ascii");
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(SAMPLE_RATE, 24);
  header.writeUInt32LE(SAMPLE_RATE * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write("data", 36, "ascii");
  header.writeUInt32LE(pcm.length, 40);
  return Buffer.concat([header, pcm]);
}

async function render(job, outDir, workDir) {
  const parts = [];
  for (const [index, segment] of job.segments.entries()) {
    const wavPath = join(workDir, `${index}.wav`);
    // The text goes as one argument, never through a shell.
    await run("espeak-ng", ["-v", segment.voice, "-s", String(segment.speed), "-w", wavPath, "--", segment.text]);
    parts.push(pcmOf(readFileSync(wavPath)), Buffer.alloc(Math.round(segment.pause * SAMPLE_RATE) * 2));
  }
  const joined = join(workDir, "joined.wav");
  writeFileSync(joined, wavOf(Buffer.concat(parts)));
  const target = join(outDir, job.path);
  mkdirSync(dirname(target), { recursive: true });
  await run("lame", ["--quiet", "-V", "6", joined, target]);
}

async function main() {
  const args = process.argv.slice(2);
  const outDir = args.includes("--out") ? args[args.indexOf("--out") + 1] : join(root, "build/audio");
  const force = args.includes("--force");
  const manifestPath = join(outDir, "manifest.json");
  const manifest = !force && existsSync(manifestPath) ? JSON.parse(readFileSync(manifestPath, "utf8")) : {};
  const jobs = audioJobs().map((job) => ({ ...job, hash: hashOf(JSON.stringify(job.segments)) }));
  const stale = jobs.filter((job) => manifest[job.path] !== job.hash || !existsSync(join(outDir, job.path)));
  // The questions of one set share their recording: render it once and copy it to the others.
  const copiesOf = new Map();
  for (const job of stale) copiesOf.set(job.hash, [...(copiesOf.get(job.hash) ?? []), job]);
  const pending = [...copiesOf.values()].map(([first]) => first);
  mkdirSync(outDir, { recursive: true });

  let done = 0;
  const failures = [];
  const worker = async () => {
    const workDir = mkdtempSync(join(tmpdir(), "quill-audio-"));
    try {
      for (let job = pending.shift(); job; job = pending.shift()) {
        try {
          await render(job, outDir, workDir);
          for (const copy of copiesOf.get(job.hash)) {
            if (copy !== job) {
              mkdirSync(dirname(join(outDir, copy.path)), { recursive: true });
              copyFileSync(join(outDir, job.path), join(outDir, copy.path));
            }
            manifest[copy.path] = copy.hash;
            done += 1;
          }
        } catch (error) {
          failures.push(`${job.path}: ${error.message}`);
        }
      }
    } finally {
      rmSync(workDir, { recursive: true, force: true });
    }
  };
  await Promise.all(Array.from({ length: Math.max(1, cpus().length) }, worker));
  writeFileSync(manifestPath, `${JSON.stringify(manifest, null, 2)}\n`);
  console.log(`audio: ${done} rendered, ${jobs.length - done - failures.length} up to date, in ${outDir}`);
  if (failures.length) {
    console.error(failures.join("\n"));
    process.exit(1);
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await main();
