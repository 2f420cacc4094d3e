// One sitting of the placement test, apart from its screen: the start, each answer, the choice of the
// next item and the records of the finish. The finish's records are built once with their ids, so a
// retried finish appends only what did not reach the study record the first time.
import type { PlacementItem, PlacementQuestion } from "@/content/tables";
import type { EventRecord } from "@/record/eventRecord";
import {
  DiagnosticCompleted,
  DiagnosticGraded,
  DiagnosticResultRecorded,
  DiagnosticStarted,
  EstimatedScoreComputed,
  PlacementCompleted,
  PlacementItemAnswered,
  PlacementStarted,
  StudyAnswersRecorded,
} from "@/record/catalogue";
import { gradeAnswers } from "@/studyCore/answer/gradeAnswers";
import { toeicLr } from "@/studyCore/examDefinition";
import {
  PRECISION_LIMIT,
  WARMUP_ANSWERS,
  areaTheta,
  focusOf,
  levelForScore,
  placementAreaOrder,
  scoreRange,
  selectItem,
  standardError,
  startState,
  updateState,
  type Focus,
  type Outcome,
  type PlacementState,
  type ScoreRange,
} from "./placementModel";
import { priorTheta, startTheta, type Confidence, type Purpose } from "./placementTexts";

export type Item = PlacementItem<PlacementQuestion>;

export const EXAM_ID = "toeic-lr";

export interface StartForm {
  purpose: Purpose;
  experience: string;
  confidence: Confidence;
}

export interface AskedItem {
  item: Item;
  outcome: Outcome;
  choice: string | null;
}

export interface PlacementSession {
  id: string;
  form: StartForm;
  prior: number | null;
  start: number;
  /** The placement items in this sitting's shuffled order. */
  order: readonly Item[];
  /** Question ids answered in earlier placements. */
  earlier: ReadonlySet<string>;
  state: PlacementState;
  asked: AskedItem[];
  current: Item | null;
}

export type Random = () => number;

export function shuffled<T>(items: readonly T[], random: Random): T[] {
  const copy = [...items];
  for (let i = copy.length - 1; i > 0; i -= 1) {
    const j = Math.floor(random() * (i + 1));
    [copy[i], copy[j]] = [copy[j], copy[i]];
  }
  return copy;
}

/** Ids of every item answered in any placement so far. */
export function earlierPlacementIds(events: readonly EventRecord[]): Set<string> {
  return new Set(PlacementItemAnswered.read(events).map(({ payload }) => payload.questionId));
}

/** Items of earlier placements are avoided while any other can be chosen; items of this sitting never repeat. */
export function chooseNext(session: Pick<PlacementSession, "order" | "earlier" | "state" | "asked">): Item | null {
  const own = new Set(session.asked.map(({ item }) => item.question.id));
  const both = new Set([...own, ...session.earlier]);
  return (
    selectItem(session.order, session.state, placementAreaOrder, both) ??
    selectItem(session.order, session.state, placementAreaOrder, own)
  );
}

/** A new sitting with its first item, or null when no item can be chosen. */
export function startSession(
  items: readonly Item[],
  earlier: ReadonlySet<string>,
  form: StartForm,
  id: string,
  random: Random,
): PlacementSession | null {
  const prior = priorTheta(form.experience);
  const start = startTheta(form.experience, form.confidence);
  const base = { order: shuffled(items, random), earlier, state: startState(start), asked: [] as AskedItem[] };
  const current = chooseNext(base);
  if (!current) return null;
  return { id, form, prior, start, ...base, current };
}

export function startRecords(session: PlacementSession): EventRecord[] {
  return [
    DiagnosticStarted.create({ diagnosticId: session.id, examId: EXAM_ID }),
    PlacementStarted.create({
      placementId: session.id,
      examId: EXAM_ID,
      purpose: session.form.purpose,
      confidence: session.form.confidence,
      priorTheta: session.prior,
      startTheta: session.state.theta,
    }),
  ];
}

/** The sitting after an answer to the current item (a key, or null for "I don't know"), and its record. */
export function answerCurrent(
  session: PlacementSession,
  choice: string | null,
): { session: PlacementSession; record: EventRecord } {
  const item = session.current;
  if (!item) throw new Error("no item to answer");
  const outcome: Outcome = choice === null ? "unknown" : choice === item.question.answer ? "correct" : "wrong";
  const warmup = session.state.answered < WARMUP_ANSWERS;
  const state = updateState(session.state, item, outcome);
  const record = PlacementItemAnswered.create({
    placementId: session.id,
    questionId: item.question.id,
    part: item.question.part,
    area: item.area,
    skill: item.question.skill ?? null,
    difficulty: item.b,
    outcome,
    choice,
    warmup,
    theta: state.theta,
    se: standardError(state),
  });
  return { session: { ...session, state, asked: [...session.asked, { item, outcome, choice }] }, record };
}

export interface PlacementResult {
  range: ScoreRange;
  cefr: string;
  course: string;
  se: number;
  confidence: "medium" | "low";
  areas: Record<string, { theta: number; answered: number; correct: number }>;
  focus: Focus | null;
  stoppedEarly: boolean;
}

export function placementResult(session: PlacementSession, stoppedEarly: boolean): PlacementResult {
  const { state } = session;
  const range = scoreRange(state);
  const se = standardError(state);
  const areas = Object.fromEntries(
    state.areas.map((entry) => [
      entry.area,
      { theta: areaTheta(state, entry.area), answered: entry.answered, correct: entry.correct },
    ]),
  );
  return {
    range,
    ...levelForScore(range.mid),
    se,
    confidence: se <= PRECISION_LIMIT ? "medium" : "low",
    areas,
    focus: focusOf(state),
    stoppedEarly,
  };
}

/** Every record of the finish, in the order they are appended. */
export function finishRecords(session: PlacementSession, result: PlacementResult): EventRecord[] {
  const { state } = session;
  const questions = session.asked.map(({ item }) => item.question);
  const choices = Object.fromEntries(session.asked.map(({ item, choice }) => [item.question.id, choice]));
  const graded = gradeAnswers(toeicLr, questions, choices);
  const answered = session.asked.filter(({ choice }) => choice !== null);

  const records: EventRecord[] = [];
  if (answered.length > 0) {
    records.push(
      StudyAnswersRecorded.create({
        surface: "diagnostic",
        answers: answered.map(({ item, outcome }) => ({
          questionId: item.question.id,
          part: item.question.part,
          skill: item.question.skill ?? null,
          band: null,
          correct: outcome === "correct",
        })),
      }),
    );
  }
  records.push(
    DiagnosticCompleted.create({ diagnosticId: session.id, answeredCount: session.asked.length }),
    DiagnosticGraded.create({
      diagnosticId: session.id,
      correctCount: graded.correctCount,
      answeredCount: graded.answeredCount,
      partAccuracy: graded.partAccuracy,
    }),
    EstimatedScoreComputed.create({
      diagnosticId: session.id,
      examId: EXAM_ID,
      ...result.range,
      confidence: result.confidence,
    }),
    DiagnosticResultRecorded.create({
      diagnosticId: session.id,
      examId: EXAM_ID,
      band: result.range,
      partAccuracy: graded.partAccuracy,
      correctCount: state.correct,
      answeredCount: state.answered,
      questions: session.asked.map(({ item, choice, outcome }) => ({
        part: item.question.part,
        stem: item.question.stem,
        choices: item.question.choices,
        answer: item.question.answer,
        userChoice: choice,
        correct: outcome === "correct",
        explanation: item.question.explanation ?? null,
      })),
    }),
    PlacementCompleted.create({
      placementId: session.id,
      examId: EXAM_ID,
      purpose: session.form.purpose,
      answeredCount: state.answered,
      correctCount: state.correct,
      theta: state.theta,
      se: result.se,
      score: result.range,
      cefr: result.cefr,
      course: result.course,
      areas: result.areas,
      focus: result.focus,
      stoppedEarly: result.stoppedEarly,
    }),
  );
  return records;
}

/**
 * Appends, in order, the records whose ids the study record does not hold yet. A failure stops at that
 * record; calling again with the same records resumes there, and a record whose write failed after its
 * line reached the file is not written twice.
 */
export async function appendOnce(
  records: readonly EventRecord[],
  log: { readAll(): Promise<EventRecord[]>; append(record: EventRecord): Promise<void> },
): Promise<void> {
  const held = new Set((await log.readAll()).map((record) => record.id));
  for (const record of records) {
    if (held.has(record.id)) continue;
    await log.append(record);
    held.add(record.id);
  }
}
