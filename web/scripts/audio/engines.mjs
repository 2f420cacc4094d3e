// The speech engines behind the voices of plan.mjs: a voice is an engine, the engine's voice name
// and a duration stretch. Each engine turns texts into WAV files; the texts go to it as arguments
// or as file content, never through a shell.
import { execFile } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

/** A Scheme string literal. */
const schemeString = (text) => `"${text.replace(/\\/g, "\\\\").replace(/"/g, '\\"')}"`;

/**
 * Festival loads its voice once per run, which costs more than a sentence, so all the pieces of
 * one recording in one voice are made by a single run. An HTS voice takes a speed factor, the
 * inverse of the stretch; the others stretch their durations.
 */
async function festival(voice, pieces) {
  const pace = voice.name.endsWith("_hts")
    ? `(set! hts_engine_params (append hts_engine_params '(("-r" ${(1 / voice.stretch).toFixed(3)}))))`
    : `(Parameter.set 'Duration_Stretch ${voice.stretch})`;
  const lines = [
    `(voice_${voice.name})`,
    pace,
    ...pieces.map(
      ({ text, path }) =>
        `(utt.save.wave (utt.synth (Utterance Text ${schemeString(text)})) ${schemeString(path)} 'riff)`,
    ),
  ];
  const script = `${pieces[0].path}.scm`;
  writeFileSync(script, `${lines.join("\n")}\n`);
  await run("festival", ["-b", script]);
}

async function flite(voice, pieces) {
  for (const { text, path } of pieces) {
    await run("flite", ["-voice", voice.name, "--setf", `duration_stretch=${voice.stretch}`, "-t", text, "-o", path]);
  }
}

/** espeak-ng speaks 175 words a minute unless told otherwise. */
async function espeak(voice, pieces) {
  for (const { text, path } of pieces) {
    await run("espeak-ng", ["-v", voice.name, "-s", String(Math.round(175 / voice.stretch)), "-w", path, "--", text]);
  }
}

const ENGINES = { festival, flite, espeak };

/** Speaks each `{ voice, text }` into its own WAV file in `workDir`; answers the paths in order. */
export async function synthesize(pieces, workDir) {
  const paths = pieces.map((_, index) => join(workDir, `voice-${index}.wav`));
  const byVoice = new Map();
  pieces.forEach(({ voice, text }, index) => {
    byVoice.set(voice, [...(byVoice.get(voice) ?? []), { text, path: paths[index] }]);
  });
  for (const [voice, texts] of byVoice) await ENGINES[voice.engine](voice, texts);
  return paths;
}
