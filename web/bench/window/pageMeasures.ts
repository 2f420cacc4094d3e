// Runs inside the application's own window, injected by the benchmark driver: it reads the
// study record with the same reader, bridge and file commands the screens use, and
// recomputes statistics and the review queue with the screens' own modules. Each measure
// is a separate call, so no single driver script runs long; each answers a median in ms.
import { createAuditLog, STUDY_RECORD_FOLDER } from "../../src/record/auditLog";
import type { EventRecord } from "../../src/record/eventRecord";
import { dataFiles } from "../../src/shell/files/files";
import { forgetStudyRecord, studyRecord } from "../../src/record/studyRecord";
import { defaultReviewLoadDeps, loadReviewQueue } from "../../src/study/review/loadReviewQueue";
import { learnerLevel, progressSummary, studyStreak, weaknessAnalysis } from "../../src/studyCore/statistics";

declare global {
  interface Window {
    __quillRecordBench?: typeof measures;
  }
}

// What `load` read, so every later measure works on the same record.
let events: EventRecord[] = [];
const texts = new Map<string, string>();

function median(values: number[]): number {
  return [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
}

/** One untimed warm-up run, then the median of `rounds`. */
async function medianMs(rounds: number, run: () => unknown): Promise<number> {
  await run();
  const times: number[] = [];
  for (let round = 0; round < rounds; round += 1) {
    const started = performance.now();
    await run();
    times.push(performance.now() - started);
  }
  return median(times);
}

const measures = {
  /** Reads the record and its day files once; answers what was read. */
  async load() {
    forgetStudyRecord();
    events = await studyRecord().readAll();
    texts.clear();
    const names = (await dataFiles.list(STUDY_RECORD_FOLDER)).filter((name) => name.endsWith(".jsonl"));
    for (const name of names) texts.set(name, await dataFiles.readText(`${STUDY_RECORD_FOLDER}/${name}`));
    return { dayFiles: texts.size, events: events.length };
  },

  /**
   * The reader as the first screen calls it: listing, every file through the bridge, parsing,
   * sorting. The kept record is dropped first each time, or only the keeping would be measured.
   */
  reader: (rounds: number) =>
    medianMs(rounds, () => {
      forgetStudyRecord();
      return studyRecord().readAll();
    }),

  /** One plain JSON.parse of the same lines, joined into one array. */
  plainParse(rounds: number) {
    const lines = [...texts.values()].flatMap((text) => text.split("\n").filter((line) => line !== ""));
    const arrayText = `[${lines.join(",")}]`;
    return medianMs(rounds, () => JSON.parse(arrayText));
  },

  /** The reader over the same texts already in memory: its own share, without the bridge. */
  readerInMemory(rounds: number) {
    const log = createAuditLog({
      list: async () => [...texts.keys()],
      readText: async (path) => texts.get(path.slice(STUDY_RECORD_FOLDER.length + 1)) ?? "",
      appendText: async () => {
        throw new Error("the measured record is read only");
      },
    });
    return medianMs(rounds, () => log.readAll());
  },

  /**
   * Statistics and the day's review queue over the loaded record, as of `nowIso`, as the screens
   * meet them: the measured `ms` after one more record is appended, as answering does (each round
   * appends one grading and works on a fresh copy, as the kept record gives); `copyMs` for a copy
   * of the same record, as moving between screens gives; `coldMs` for records read afresh, as the
   * first screen after start-up meets them (fewer rounds: each needs a fresh parse first).
   */
  async recompute(rounds: number, nowIso: string) {
    const now = new Date(nowIso);
    const statistics = (read: readonly EventRecord[]) => {
      weaknessAnalysis(read);
      progressSummary(read);
      studyStreak(read, nowIso);
      learnerLevel(read, defaultReviewLoadDeps.levelOfScore);
    };
    const reviewQueue = (read: EventRecord[]) =>
      loadReviewQueue(now, { ...defaultReviewLoadDeps, readEvents: async () => read });
    const both = async (read: EventRecord[]) => {
      statistics(read);
      await reviewQueue(read);
    };
    const grown = events.slice();
    const graded = grown.findLast((record) => record.type === "review_item_graded") ?? grown[grown.length - 1];
    let appended = 0;
    const appendOne = () => {
      appended += 1;
      grown.push({ ...graded, id: `appended-${appended}`, ts: graded.ts });
      return grown.slice();
    };
    const timed = async (run: () => unknown) => {
      const started = performance.now();
      await run();
      return performance.now() - started;
    };
    const cold: number[] = [];
    for (let round = 0; round < 3; round += 1) {
      const fresh = JSON.parse(JSON.stringify(events)) as EventRecord[];
      cold.push(await timed(() => both(fresh)));
    }
    const { review } = await reviewQueue(events.slice());
    const afterAppend = async (part: (read: EventRecord[]) => unknown) => {
      await both(appendOne());
      const times: number[] = [];
      for (let round = 0; round < rounds; round += 1) {
        const read = appendOne();
        times.push(await timed(() => part(read)));
      }
      return median(times);
    };
    return {
      ms: await afterAppend(both),
      statisticsMs: await afterAppend(statistics),
      reviewQueueMs: await afterAppend(reviewQueue),
      copyMs: await medianMs(rounds, () => both(grown.slice())),
      coldMs: median(cold),
      reviewItems: review.items.length,
    };
  },
};

window.__quillRecordBench = measures;
