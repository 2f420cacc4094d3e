// The speech engines behind the voices of plan.mjs. Each turns text into a WAV file; texts go to
// the engines as arguments or as file content, never through a shell.
import { execFile } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { VOICES } from "./plan.mjs";

const run = promisify(execFile);

/** A Scheme string literal. */
const schemeString = (text) => `"${text.replace(/\\/g, "\\\\").replace(/"/g, '\\"')}"`;

/**
 * Festival loads its voice once per run, which costs more than a sentence, so all the pieces of
 * one recording in one voice are made by a single run. The HTS engine's speed factor is the
 * inverse of the duration stretch.
 */
async function festival(voice, pieces) {
  const lines = [
    `(voice_${voice.name})`,
    `(set! hts_engine_params (append hts_engine_params '(("-r" ${(1 / voice.stretch).toFixed(3)}))))`,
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

const ENGINES = { festival, flite };

/** Synthesizes each segment into its own WAV file in `workDir`; answers the paths in order. */
export async function synthesize(segments, workDir) {
  const paths = segments.map((_, index) => join(workDir, `voice-${index}.wav`));
  const byVoice = new Map();
  segments.forEach((segment, index) => {
    byVoice.set(segment.voice, [...(byVoice.get(segment.voice) ?? []), { text: segment.text, path: paths[index] }]);
  });
  for (const [name, pieces] of byVoice) {
    const voice = VOICES[name];
    await ENGINES[voice.engine](voice, pieces);
  }
  return paths;
}
