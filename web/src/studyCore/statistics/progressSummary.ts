import type { EventRecord } from "@/record/eventRecord";
import { DiagnosticGraded, EstimatedScoreComputed, ExamResultReported, StudyTestGraded } from "@/record/catalogue";
import { perRecord } from "./perRecord";
import { inRecordOrder, readingsFrom, readingsOf } from "./recordKinds";

export interface ScoreEstimate {
  mid: number;
  low: number;
  high: number;
  ts: string;
}

export interface ReportedScore {
  score: number;
  kind: string;
  takenOn: string | null;
  ts: string;
}

export interface PartAccuracy {
  part: number;
  accuracy: number;
}

export interface ProgressSummary {
  latestScore: ScoreEstimate | null;
  scoreHistory: ScoreEstimate[];
  testsGraded: number;
  questionsAnswered: number;
  overallAccuracy: number | null;
  accuracyHistory: Array<{ accuracy: number; ts: string; kind: "diagnostic" | "study" }>;
  partAccuracy: PartAccuracy[];
  reportedScores: ReportedScore[];
}

/** A placement's map from part to ratio, as entries sorted by part. */
export function partAccuracyEntries(partAccuracy: Record<string, number>): PartAccuracy[] {
  return Object.entries(partAccuracy)
    .map(([part, accuracy]) => ({ part: Number(part), accuracy }))
    .sort((a, b) => a.part - b.part);
}

type Graded = Pick<ProgressSummary["accuracyHistory"][number], "ts" | "kind"> & {
  right: number;
  answered: number;
  position: number;
};

interface Summed {
  summary: ProgressSummary;
  /** Right answers of every graded placement and test, beside `questionsAnswered`. */
  correct: number;
}

/** `previous` carried over the records at or after `from`; with none, the summary of the whole record. */
function summarise(events: readonly EventRecord[], from: number, previous?: Summed): Summed {
  const before = previous?.summary;
  const reportedScores = before ? before.reportedScores.slice() : [];
  for (const { record, payload: report } of readingsFrom(readingsOf(events, ExamResultReported), from)) {
    if (report.taken && typeof report.score === "number") {
      reportedScores.push({ score: report.score, kind: report.kind, takenOn: report.takenOn ?? null, ts: record.ts });
    }
  }
  const scoreHistory = before ? before.scoreHistory.slice() : [];
  for (const { record, payload } of readingsFrom(readingsOf(events, EstimatedScoreComputed), from)) {
    scoreHistory.push({ mid: payload.mid, low: payload.low, high: payload.high, ts: record.ts });
  }

  const placements = readingsFrom(readingsOf(events, DiagnosticGraded), from);
  // Placements and tests share one history, in record order.
  const graded = inRecordOrder<Graded>(
    placements.map(({ record, payload, position }) => ({
      right: payload.correctCount,
      answered: payload.answeredCount,
      ts: record.ts,
      kind: "diagnostic",
      position,
    })),
    readingsFrom(readingsOf(events, StudyTestGraded), from).map(({ record, payload, position }) => ({
      right: payload.correctCount,
      answered: payload.questionCount,
      ts: record.ts,
      kind: "study",
      position,
    })),
    (entry) => entry.position,
  );
  let correct = previous?.correct ?? 0;
  let questionsAnswered = before?.questionsAnswered ?? 0;
  const accuracyHistory = before ? before.accuracyHistory.slice() : [];
  for (const { right, answered, ts, kind } of graded) {
    correct += right;
    questionsAnswered += answered;
    if (answered > 0) accuracyHistory.push({ accuracy: right / answered, ts, kind });
  }

  // The newest graded placement's map wins, even when it has none.
  const newestPlacement = placements.at(-1);
  return {
    correct,
    summary: {
      latestScore: scoreHistory.at(-1) ?? null,
      scoreHistory,
      testsGraded: (before?.testsGraded ?? 0) + graded.length,
      questionsAnswered,
      overallAccuracy: questionsAnswered > 0 ? correct / questionsAnswered : null,
      accuracyHistory,
      partAccuracy:
        newestPlacement || !before
          ? partAccuracyEntries(newestPlacement?.payload.partAccuracy ?? {})
          : before.partAccuracy,
      reportedScores,
    },
  };
}

const summed = perRecord<Summed>(
  (events) => summarise(events, 0),
  (previous, events, from) => summarise(events, from, previous),
);

export const progressSummary = (events: readonly EventRecord[]): ProgressSummary => summed(events).summary;

/** The newer of the last reported score and the latest estimate; a tie goes to the estimate. */
export function currentScore(summary: ProgressSummary): number | null {
  const reported = summary.reportedScores.at(-1);
  const estimate = summary.latestScore;
  if (reported && estimate) return reported.ts > estimate.ts ? reported.score : estimate.mid;
  return reported?.score ?? estimate?.mid ?? null;
}
