#!/usr/bin/env node
// Renders the audio of the built-in content, laid out under the storage object paths
// (audio/<id>.mp3, audio/shadowing/<id>.mp3, audio/speaking/<id>.mp3) so that a storage bucket,
// or the cloud backend stand-in, can serve it. Voices come from Festival and Flite, the files are
// joined and levelled with sox and encoded with lame. A stamp beside the files records what each
// was made from, so a second run redoes only what changed; the manifest beside the content
// tables records the text of every object for the tests.
// Usage: node scripts/audio/render.mjs [--out ../build/audio] [--force] [--missing-only]
//   --missing-only renders what is absent or stale and leaves the manifest alone.
import { execFile } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { cpus, tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { MANIFEST_URL, VOICES, audioItems, loadContent, manifestOf, textHash } from "./plan.mjs";
import { synthesize } from "./engines.mjs";

const run = promisify(execFile);
const SAMPLE_RATE = 22050;
const STAMP = "rendered.json";

/** One recording: each piece synthesized, levelled, followed by its pause, joined and encoded. */
async function render(item, target, workDir) {
  const pieces = await synthesize(
    item.segments.map((segment) => ({ voice: VOICES[segment.voice], text: segment.text })),
    workDir,
  );
  const levelled = [];
  for (const [index, piece] of pieces.entries()) {
    const path = join(workDir, `piece-${index}.wav`);
    const { pause } = item.segments[index];
    // Every voice at the same peak level, so a conversation does not jump between loud and soft.
    await run("sox", [
      piece,
      "-r",
      String(SAMPLE_RATE),
      "-c",
      "1",
      "-b",
      "16",
      path,
      "gain",
      "-n",
      "-3",
      "pad",
      "0",
      String(pause),
    ]);
    levelled.push(path);
  }
  const joined = join(workDir, "joined.wav");
  await run("sox", [...levelled, joined]);
  mkdirSync(dirname(target), { recursive: true });
  await run("lame", ["--quiet", "-V", "6", joined, target]);
}

/** What a file is made from, for the stamp: its pieces with their voices' settings. */
const recipeOf = (item) =>
  textHash(JSON.stringify(item.segments.map((segment) => ({ ...segment, voice: VOICES[segment.voice] }))));

async function main() {
  const args = process.argv.slice(2);
  const root = fileURLToPath(new URL("../../../", import.meta.url));
  const outDir = args.includes("--out") ? args[args.indexOf("--out") + 1] : join(root, "build/audio");
  const stampPath = join(outDir, STAMP);
  const stamp = !args.includes("--force") && existsSync(stampPath) ? JSON.parse(readFileSync(stampPath, "utf8")) : {};
  const items = audioItems(loadContent()).map((item) => ({ ...item, recipe: recipeOf(item) }));
  const stale = items.filter((item) => stamp[item.file] !== item.recipe || !existsSync(join(outDir, item.file)));

  // The questions of one set share their recording: render it once and copy it to the others.
  const copiesOf = new Map();
  for (const item of stale) copiesOf.set(item.recipe, [...(copiesOf.get(item.recipe) ?? []), item]);
  const pending = [...copiesOf.values()].map(([first]) => first);
  mkdirSync(outDir, { recursive: true });

  let done = 0;
  const failures = [];
  const worker = async () => {
    const workDir = mkdtempSync(join(tmpdir(), "quill-audio-"));
    try {
      for (let item = pending.shift(); item; item = pending.shift()) {
        try {
          await render(item, join(outDir, item.file), workDir);
          for (const copy of copiesOf.get(item.recipe)) {
            if (copy !== item) {
              mkdirSync(dirname(join(outDir, copy.file)), { recursive: true });
              copyFileSync(join(outDir, item.file), join(outDir, copy.file));
            }
            stamp[copy.file] = copy.recipe;
            done += 1;
          }
        } catch (error) {
          failures.push(`${item.file}: ${error.message}`);
        }
      }
    } finally {
      rmSync(workDir, { recursive: true, force: true });
    }
  };
  const workers = Number(process.env.AUDIO_JOBS) || Math.max(1, Math.min(4, cpus().length));
  await Promise.all(Array.from({ length: workers }, worker));
  writeFileSync(stampPath, `${JSON.stringify(stamp, null, 2)}\n`);
  if (!args.includes("--missing-only") && !failures.length) {
    writeFileSync(MANIFEST_URL, `${JSON.stringify(manifestOf(items), null, 2)}\n`);
  }
  console.log(`audio: ${done} rendered, ${items.length - done - failures.length} up to date, in ${outDir}`);
  if (failures.length) {
    console.error(failures.join("\n"));
    process.exit(1);
  }
}

await main();
