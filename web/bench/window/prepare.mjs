// What the window benchmark needs from the web side: the generated study record written
// as day files, and the page measures bundled by the same toolchain as the application.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { build, runnerImport } from "vite";

const webRoot = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const quiet = { configFile: false, root: webRoot, logLevel: "silent" };

/** Writes the generator's record (3 years unless `shape` says otherwise) under `dataRoot`;
 * returns its size and last day. */
export async function writeStudyRecord(dataRoot, shape = {}) {
  const { module } = await runnerImport(join(webRoot, "bench", "generateStudyRecord.ts"), quiet);
  const { events, files } = module.generateStudyRecord(shape);
  let bytes = 0;
  for (const [path, text] of files) {
    const file = join(dataRoot, path);
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, text);
    bytes += Buffer.byteLength(text);
  }
  return { dayFiles: files.size, events: events.length, bytes, lastEvent: events.at(-1).ts };
}

/** The page measures as one script that installs `window.__quillRecordBench` when run. */
export async function pageMeasuresScript() {
  const [output] = await build({
    ...quiet,
    build: {
      write: false,
      minify: true,
      lib: { entry: join(webRoot, "bench", "window", "pageMeasures.ts"), formats: ["iife"], name: "quillRecordBench" },
    },
  });
  return output.output[0].code;
}

/** The pool measures as one script that installs `window.__quillPoolBench` when run. */
export async function poolMeasuresScript() {
  const [output] = await build({
    ...quiet,
    build: {
      write: false,
      minify: true,
      lib: { entry: join(webRoot, "bench", "window", "poolMeasures.ts"), formats: ["iife"], name: "quillPoolBench" },
    },
  });
  return output.output[0].code;
}
