// @vitest-environment node
// Recomputing statistics and the review queue from a 3-year study record.
// Target: each recomputation under 100 ms mean; reading the day files is shown for scale, beside
// one plain JSON.parse of the same lines joined into one array.
// Every run works on a fresh copy of the record, as a fresh read gives: results derived
// from one record array are kept for that array, and a run over the same one would only
// measure the keeping.
import { bench, describe } from "vitest";
import { createAuditLog } from "../src/record/auditLog";
import { createDataFiles } from "../src/shell/files/dataFiles";
import { createMemoryBridge } from "../src/shell/files/testing/memoryBridge";
import { learnerLevel, progressSummary, studyStreak, weaknessAnalysis } from "../src/studyCore/statistics";
import { loadReviewQueue } from "../src/study/review/loadReviewQueue";
import { generateStudyRecord } from "./generateStudyRecord";

const { events, files } = generateStudyRecord();
const log = createAuditLog(createDataFiles(createMemoryBridge(Object.fromEntries(files)).invoke));
const arrayText = `[${[...files.values()].flatMap((text) => text.split("\n").filter((line) => line !== "")).join(",")}]`;
const now = new Date(Date.UTC(2026, 11, 1, 12));
const levelOfScore = (score: number) =>
  score < 550 ? { cefr: "A2", course: "starter" } : { cefr: "B1", course: "standard" };
const noContent = { readingPool: async () => [], builtInListening: () => [], downloadedListening: async () => [] };

console.log(`study record: ${files.size} day files, ${events.length} events`);

describe("study record recomputation", () => {
  bench("statistics: weakness, progress, streak, level", () => {
    const read = events.slice();
    weaknessAnalysis(read);
    progressSummary(read);
    studyStreak(read, now.toISOString());
    learnerLevel(read, levelOfScore);
  });

  bench("review queue", async () => {
    await loadReviewQueue(now, { readEvents: async () => events.slice(), sources: noContent, levelOfScore });
  });

  bench("reading every day file", async () => {
    await log.readAll();
  });

  bench("plain JSON.parse of the same lines", () => {
    JSON.parse(arrayText);
  });
});
