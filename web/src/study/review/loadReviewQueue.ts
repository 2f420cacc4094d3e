import type { EventRecord } from "@/record/eventRecord";
import { ReviewItemRecorded, type BankReference, type ReviewQuestion } from "@/record/catalogue";
import { studyRecord } from "@/record/studyRecord";
import { startOfLocalDay, toIsoMillis } from "@/shell/clock/timeText";
import { listeningParts } from "@/studyCore/examDefinition";
import { learnerLevel, levelForScore, type LevelOfScore } from "@/studyCore/statistics/learnerLevel";
import { positionsOf } from "@/studyCore/statistics/recordKinds";
import { studyBand } from "@/studyCore/statistics/weakness";
import { reviewContentSources, type ReviewContentSources } from "./contentSources";
import { buildReviewQueue, reviewDailyLimit, type ReviewQueue } from "./queue";
import { rehydrateReviewEvents } from "./rehydrate";
import { hasSound } from "@/studyCore/reviewEvents";

export interface ReviewLoadDeps {
  readEvents: () => Promise<EventRecord[]>;
  sources: ReviewContentSources;
  levelOfScore: LevelOfScore;
}

const readingFields = ({
  id,
  part,
  stem,
  choices,
  answer,
  explanation,
  skill,
  difficulty,
}: ReviewQuestion): ReviewQuestion => ({
  id,
  part,
  stem,
  choices,
  answer,
  explanation,
  skill,
  difficulty,
});
// Picture fields are not carried over: review shows no photo.
const listeningFields = (question: ReviewQuestion): ReviewQuestion => ({
  ...readingFields(question),
  script: question.script,
  audioUrl: question.audioUrl,
  setId: question.setId,
  setNo: question.setNo,
});

/** The study record with bank references and soundless listening questions resolved. */
export async function loadRehydratedEvents(
  deps: Pick<ReviewLoadDeps, "readEvents" | "sources">,
): Promise<{ events: EventRecord[]; droppedIds: string[] }> {
  const events = await deps.readEvents();
  const readingNeeded = new Set<number>();
  const listeningNeeded = new Set<number>();
  for (const position of positionsOf(events, ReviewItemRecorded)) {
    // Only which parts to load is decided here; a quick look suffices, rehydration parses.
    const question = events[position].payload?.question as Partial<ReviewQuestion & BankReference> | undefined;
    if (typeof question?.part !== "number") continue;
    const isListening = listeningParts.includes(question.part);
    if (question.ref === "bank") (isListening ? listeningNeeded : readingNeeded).add(question.part);
    else if (isListening && !hasSound(question)) listeningNeeded.add(question.part);
  }
  if (readingNeeded.size === 0 && listeningNeeded.size === 0) return { events, droppedIds: [] };

  // Later entries replace earlier ones, so the downloaded bank wins over the built-in table.
  const known = new Map<string, ReviewQuestion>();
  for (const part of readingNeeded) {
    for (const question of await deps.sources.readingPool(part)) known.set(question.id, readingFields(question));
  }
  if (listeningNeeded.size > 0) {
    for (const question of await deps.sources.builtInListening()) {
      if (listeningNeeded.has(question.part)) known.set(question.id, listeningFields(question));
    }
    for (const part of listeningNeeded) {
      for (const question of await deps.sources.downloadedListening(part))
        known.set(question.id, listeningFields(question));
    }
  }
  return rehydrateReviewEvents(events, (id) => known.get(id) ?? null, { listeningParts });
}

/** The day's review queue; rejects when the study record cannot be read. */
export async function loadReviewQueue(
  now: Date = new Date(),
  deps: ReviewLoadDeps = defaultReviewLoadDeps,
): Promise<{ review: ReviewQueue; droppedIds: string[] }> {
  const { events, droppedIds } = await loadRehydratedEvents(deps);
  const course = learnerLevel(events, deps.levelOfScore)?.course ?? null;
  const review = buildReviewQueue(events, {
    sinceIso: startOfLocalDay(now),
    nowIso: toIsoMillis(now),
    band: studyBand(events),
    dailyLimit: reviewDailyLimit(course),
  });
  return { review, droppedIds };
}

export const defaultReviewLoadDeps: ReviewLoadDeps = {
  readEvents: () => studyRecord().readAll(),
  sources: reviewContentSources,
  levelOfScore: levelForScore,
};
