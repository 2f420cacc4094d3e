import type { EventRecord } from "../../record/eventRecord";
import { DiagnosticGraded, EstimatedScoreComputed, ExamResultReported, StudyTestGraded } from "../../record/catalogue";
import { perRecord } from "./perRecord";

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

export const progressSummary: (events: readonly EventRecord[]) => ProgressSummary = perRecord((events) => {
  const summary: ProgressSummary = {
    latestScore: null,
    scoreHistory: [],
    testsGraded: 0,
    questionsAnswered: 0,
    overallAccuracy: null,
    accuracyHistory: [],
    partAccuracy: [],
    reportedScores: [],
  };
  let correct = 0;
  let partAccuracy: Record<string, number> | null = null;
  const graded = (right: number, answered: number, ts: string, kind: "diagnostic" | "study") => {
    summary.testsGraded += 1;
    correct += right;
    summary.questionsAnswered += answered;
    if (answered > 0) summary.accuracyHistory.push({ accuracy: right / answered, ts, kind });
  };

  for (const event of events) {
    const report = ExamResultReported.parse(event);
    if (report?.taken && typeof report.score === "number") {
      summary.reportedScores.push({ score: report.score, kind: report.kind, takenOn: report.takenOn ?? null, ts: event.ts });
    }
    const estimate = EstimatedScoreComputed.parse(event);
    if (estimate) summary.scoreHistory.push({ mid: estimate.mid, low: estimate.low, high: estimate.high, ts: event.ts });
    const placement = DiagnosticGraded.parse(event);
    if (placement) {
      graded(placement.correctCount, placement.answeredCount, event.ts, "diagnostic");
      // The newest graded placement's map wins, even when it has none.
      partAccuracy = placement.partAccuracy ?? null;
    }
    const test = StudyTestGraded.parse(event);
    if (test) graded(test.correctCount, test.questionCount, event.ts, "study");
  }

  summary.latestScore = summary.scoreHistory.at(-1) ?? null;
  summary.overallAccuracy = summary.questionsAnswered > 0 ? correct / summary.questionsAnswered : null;
  summary.partAccuracy = partAccuracyEntries(partAccuracy ?? {});
  return summary;
});

/** The newer of the last reported score and the latest estimate; a tie goes to the estimate. */
export function currentScore(summary: ProgressSummary): number | null {
  const reported = summary.reportedScores.at(-1);
  const estimate = summary.latestScore;
  if (reported && estimate) return reported.ts > estimate.ts ? reported.score : estimate.mid;
  return reported?.score ?? estimate?.mid ?? null;
}
