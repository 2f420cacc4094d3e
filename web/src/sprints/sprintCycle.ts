// The learning cycle's rules: the backlog of the latest curriculum, the goals of a planned sprint, the
// sprint in progress rebuilt from the record, its progress, check and retrospective.
import { z } from "zod";
import type { AiCallOptions } from "@/ai/readiness";
import type { AiRunner } from "@/ai/runner";
import { askTwice } from "@/goals/structuredAnswer";
import { markText } from "@/i18n/translate";
import type { EventRecord } from "@/record/eventRecord";
import {
  CurriculumGenerated,
  DiagnosticGraded,
  EstimatedScoreComputed,
  GoalSet,
  SprintGoalSet,
  SprintPlanned,
  SprintProgressRecorded,
  SprintRetrospectiveRecorded,
  SprintReviewed,
  SprintTaskCompleted,
  StudyTestGraded,
} from "@/record/catalogue";
import type { ExamDefinition } from "@/studyCore/examDefinition";
import { findSkill } from "@/studyCore/skillTaxonomy";
import { answerFacts } from "@/studyCore/statistics/answerFacts";
import { latestEvent } from "@/studyCore/statistics/learnerLevel";
import { readingsOf } from "@/studyCore/statistics/recordKinds";
import { skillStats } from "@/studyCore/statistics/skillStats";
import { shiftDate } from "@/studyCore/statistics/streak";
import { clampPoints } from "./gamification";

export type Translate = (text: string, values?: Record<string, string | number>) => string;

const partMetricPattern = /^part(\d+)-accuracy$/;
const skillMetricPattern = /^skill:(\d+):(.+)$/;

export const partMetric = (part: number) => `part${part}-accuracy`;
export const skillMetric = (part: number, skill: string) => `skill:${part}:${skill}`;

export function parseMetric(metric: string): { part: number; skill: string | null } | null {
  const part = partMetricPattern.exec(metric);
  if (part) return { part: Number(part[1]), skill: null };
  const skill = skillMetricPattern.exec(metric);
  return skill ? { part: Number(skill[1]), skill: skill[2] } : null;
}

/** "Part 5" or "Part 5・{skill}"; an unknown skill or any other text is shown as the id itself. */
export function metricLabel(exam: ExamDefinition, metric: string, text: (label: string) => string = (t) => t): string {
  const parsed = parseMetric(metric);
  if (!parsed) return metric;
  if (parsed.skill === null) return `Part ${parsed.part}`;
  const skill = findSkill(exam.skills, parsed.part, parsed.skill);
  return skill ? `Part ${parsed.part}・${text(skill.label)}` : metric;
}

export interface SprintGoal {
  metric: string;
  baseline: number;
  target: number;
  current: number | null;
}

export type GoalResult = {
  metric: string;
  target: number;
  achieved: number;
  met: boolean;
};

export interface SprintTask {
  label: string;
  points: number;
}

type PlannedSprint = z.infer<typeof CurriculumGenerated.payload>["sprints"][number];

export interface LatestCurriculum {
  curriculumId: string;
  focusParts: number[];
  sprints: PlannedSprint[];
  ts: string;
}

export function latestCurriculum(events: readonly EventRecord[]): LatestCurriculum | null {
  const latest = latestEvent(events, CurriculumGenerated);
  if (!latest) return null;
  const { curriculumId, focusParts, sprints } = latest.payload;
  return { curriculumId, focusParts: focusParts ?? [], sprints: sprints ?? [], ts: latest.record.ts };
}

export interface BacklogPosition {
  total: number;
  startedCount: number;
  nextIndex: number;
  backlogExhausted: boolean;
}

export function backlogPosition(events: readonly EventRecord[], curriculumId: string, total: number): BacklogPosition {
  const startedCount = readingsOf(events, SprintPlanned).filter(
    ({ payload }) => payload.curriculumId === curriculumId,
  ).length;
  return { total, startedCount, nextIndex: startedCount, backlogExhausted: startedCount >= total };
}

export interface RoundResult {
  target: number | null;
  current: number | null;
  stale: boolean;
}

export function roundResult(events: readonly EventRecord[], curriculumTs: string): RoundResult {
  const target = latestEvent(events, GoalSet)?.payload.targetScore ?? null;
  const estimate = latestEvent(events, EstimatedScoreComputed);
  const current = estimate?.payload.mid ?? null;
  const estimateTime = estimate ? Date.parse(estimate.record.ts) : NaN;
  const curriculumTime = Date.parse(curriculumTs);
  const stale =
    current !== null && !Number.isNaN(estimateTime) && !Number.isNaN(curriculumTime) && estimateTime < curriculumTime;
  return { target, current, stale };
}

const withTarget = (metric: string, baseline: number): SprintGoal => ({
  metric,
  baseline,
  target: Math.min(1, Math.round((baseline + 0.2) * 1e9) / 1e9),
  current: null,
});

/** The goals of a curriculum sprint: one per focus skill, else one for its focus part. */
export function planGoals(exam: ExamDefinition, events: readonly EventRecord[], sprint: PlannedSprint): SprintGoal[] {
  const focusPart = sprint.focusPart ?? 5;
  const placement = latestEvent(events, DiagnosticGraded)?.payload.partAccuracy ?? {};
  const placementOf = (part: number) => {
    const value = (placement as Record<string, number>)[String(part)];
    return typeof value === "number" ? value : null;
  };
  const stats = skillStats(exam, answerFacts(events));
  const skills = sprint.focusSkills ?? [];
  if (skills.length === 0) return [withTarget(partMetric(focusPart), placementOf(focusPart) ?? 0)];
  return skills.map(({ part, skill }) => {
    const current = stats.find((stat) => stat.part === part)?.skills.find((entry) => entry.skill === skill)?.accuracy;
    return withTarget(skillMetric(part, skill), current ?? placementOf(part) ?? 0);
  });
}

export function sprintTasks(sprint: PlannedSprint | undefined): SprintTask[] {
  return (sprint?.tasks ?? []).map((task) => {
    const fields = (typeof task === "object" && task !== null ? task : {}) as Record<string, unknown>;
    return { label: typeof fields.label === "string" ? fields.label : "", points: clampPoints(fields.points) };
  });
}

export function sprintDates(today: string, lengthWeeks: number): { startDate: string; endDate: string } {
  return { startDate: today, endDate: shiftDate(today, 7 * lengthWeeks) };
}

/** A sprint as the screen shows it, rebuilt from its records. */
export interface OpenSprint {
  sprintId: string;
  curriculumId: string;
  backlogIndex: number;
  total: number;
  /** The curriculum sprint's goal text, when it has one. */
  goalText: string | null;
  startTs: string;
  lengthWeeks: number;
  goals: SprintGoal[];
  tasks: SprintTask[];
  doneTasks: number[];
  review: GoalResult[] | null;
  retrospective: { keep: string; problem: string; try: string } | null;
}

/** One sprint's state from the record, or null when the record holds no plan of that id. */
export function rebuildSprint(events: readonly EventRecord[], sprintId: string): OpenSprint | null {
  const planned = readingsOf(events, SprintPlanned).find(({ payload }) => payload.sprintId === sprintId);
  if (!planned) return null;
  const { curriculumId, backlogIndex, lengthWeeks } = planned.payload;
  const curriculum = readingsOf(events, CurriculumGenerated).findLast(
    ({ payload, position }) => payload.curriculumId === curriculumId && position < planned.position,
  );
  const source = curriculum?.payload.sprints?.[backlogIndex];
  const goals = readingsOf(events, SprintGoalSet)
    .filter(({ payload }) => payload.sprintId === sprintId)
    .map(({ payload }): SprintGoal => ({
      metric: payload.metric,
      baseline: payload.baseline,
      target: payload.target,
      current: null,
    }));
  for (const { payload } of readingsOf(events, SprintProgressRecorded)) {
    if (payload.sprintId !== sprintId) continue;
    const goal = goals.find((entry) => entry.metric === payload.metric);
    if (goal) goal.current = payload.current;
  }
  const doneTasks = [
    ...new Set(
      readingsOf(events, SprintTaskCompleted)
        .filter(({ payload }) => payload.sprintId === sprintId)
        .map(({ payload }) => payload.taskIndex),
    ),
  ];
  const review = readingsOf(events, SprintReviewed).findLast(({ payload }) => payload.sprintId === sprintId);
  const retro = readingsOf(events, SprintRetrospectiveRecorded).findLast(
    ({ payload }) => payload.sprintId === sprintId,
  );
  return {
    sprintId,
    curriculumId,
    backlogIndex,
    total: curriculum?.payload.sprints?.length ?? 0,
    goalText: source?.goal ? source.goal : null,
    startTs: planned.record.ts,
    lengthWeeks,
    goals,
    tasks: sprintTasks(source),
    doneTasks,
    review: review
      ? review.payload.goalsMet.map(({ metric, target, achieved, met }) => ({ metric, target, achieved, met }))
      : null,
    retrospective: retro ? { keep: retro.payload.keep, problem: retro.payload.problem, try: retro.payload.try } : null,
  };
}

/** The latest planned sprint that has no retrospective yet: the one the screen reopens. */
export function sprintInProgress(events: readonly EventRecord[]): OpenSprint | null {
  const latest = readingsOf(events, SprintPlanned).at(-1);
  if (!latest) return null;
  const sprint = rebuildSprint(events, latest.payload.sprintId);
  return sprint && sprint.retrospective === null ? sprint : null;
}

export interface PdcaFlags {
  plan: boolean;
  do: boolean;
  check: boolean;
  act: boolean;
}

/** Steps of one sprint; practice counts only when graded after that sprint was planned. */
export function pdcaFlags(events: readonly EventRecord[], sprint: OpenSprint | null): PdcaFlags {
  if (!sprint) return { plan: false, do: false, check: false, act: false };
  const of = (payload: { sprintId: string }) => payload.sprintId === sprint.sprintId;
  const since = Date.parse(sprint.startTs);
  return {
    plan:
      readingsOf(events, SprintPlanned).some(({ payload }) => of(payload)) &&
      readingsOf(events, SprintGoalSet).some(({ payload }) => of(payload)),
    do: readingsOf(events, StudyTestGraded).some(({ record }) => Date.parse(record.ts) >= since),
    check: readingsOf(events, SprintReviewed).some(({ payload }) => of(payload)),
    act: readingsOf(events, SprintRetrospectiveRecorded).some(({ payload }) => of(payload)),
  };
}

/**
 * Each goal's value now: a part goal from that part's answers since the sprint started, a skill goal from
 * the skill's recent accuracy; the baseline, not measured, when there is nothing to measure.
 */
export function progressValues(
  exam: ExamDefinition,
  events: readonly EventRecord[],
  sprint: Pick<OpenSprint, "goals" | "startTs">,
): Array<{ metric: string; current: number; measured: boolean }> {
  const facts = answerFacts(events);
  const since = Date.parse(sprint.startTs);
  const stats = skillStats(exam, facts);
  return sprint.goals.map((goal) => {
    const parsed = parseMetric(goal.metric);
    let value: number | null = null;
    if (parsed && parsed.skill === null) {
      const answers = facts.filter((fact) => fact.part === parsed.part && Date.parse(fact.ts) >= since);
      if (answers.length > 0) value = answers.filter((fact) => fact.correct).length / answers.length;
    } else if (parsed) {
      value =
        stats.find((stat) => stat.part === parsed.part)?.skills.find((entry) => entry.skill === parsed.skill)
          ?.accuracy ?? null;
    }
    return { metric: goal.metric, current: value ?? goal.baseline, measured: value !== null };
  });
}

export function goalResults(goals: readonly SprintGoal[]): GoalResult[] {
  return goals.map((goal) => {
    const achieved = goal.current ?? goal.baseline;
    return { metric: goal.metric, target: goal.target, achieved, met: achieved >= goal.target };
  });
}

export const percent = (value: number) => `${Math.round(value * 100)}%`;

export const Kpt = z.object({ keep: z.string().min(1), problem: z.string().min(1), try: z.string().min(1) });
export type Kpt = z.infer<typeof Kpt>;

export interface WeakSkillNow {
  part: number;
  label: string;
  accuracy: number | null;
}

export function retrospectivePrompt(
  results: readonly GoalResult[],
  label: (metric: string) => string,
  weak: readonly WeakSkillNow[],
): string {
  const goalLines = results.length
    ? results.map(
        (result) =>
          `- ${label(result.metric)}: 目標 ${percent(result.target)} / 実績 ${percent(result.achieved)} (${result.met ? "達成" : "未達"})`,
      )
    : ["- (データなし)"];
  const weakLines = weak.length
    ? weak.map(
        (skill) =>
          `- Part ${skill.part} ${skill.label}: 正答率 ${skill.accuracy === null ? "—" : percent(skill.accuracy)}`,
      )
    : ["- (観点ごとの記録なし)"];
  return [
    "あなたは学習コーチです。直近スプリントのふりかえり (KPT) を作成します。",
    "",
    "スプリントのゴール達成状況:",
    ...goalLines,
    "",
    "いま弱い観点 (設問の型・文法の項目など。アプリの記録から、正答率の低い順):",
    ...weakLines,
    "",
    "Keep (続けること)・Problem (課題)・Try (次に試すこと) を日本語で簡潔にまとめてください。",
    "Try では、未達のゴールやいま弱い観点を名指しして (例「次は前置詞を弱点ドリルで」)、具体的な練習を書く。",
    "",
    "出力は **次のスキーマに厳密一致する JSON のみ**。コードフェンス・説明文を含めない。",
    "",
    '{ "keep": "...", "problem": "...", "try": "..." }',
  ].join("\n");
}

export async function aiRetrospective(
  runner: AiRunner,
  results: readonly GoalResult[],
  options: AiCallOptions,
  context: { label: (metric: string) => string; weak: readonly WeakSkillNow[] },
): Promise<Kpt> {
  const { value } = await askTwice(
    Kpt,
    retrospectivePrompt(results, context.label, context.weak),
    (prompt) => runner.run({ ...options, prompt, purpose: "coach" }),
    "ふりかえりの生成に失敗しました (リトライ後): ",
  );
  return value;
}

export const ruleTexts = {
  keepMet: markText("{goals} は目標を達成。今のやり方を続ける。"),
  keepMetGoal: markText("{metric}（{achieved}）"),
  keepNone: markText("サイクルを最後までやり切り、記録を残せた。学習の習慣は続ける。"),
  problemUnmet: markText("{goals}で未達。"),
  problemUnmetGoal: markText("{metric} は {achieved}（目標 {target}）"),
  problemNone: markText("大きな問題はなし。次はもう一段高い目標に挑戦できる。"),
  trySkill: markText("{metrics} を次のサイクルの重点にして、弱点ドリルで練習し、間違えた問題は類題と復習で解き直す。"),
  tryPart: markText("{metrics} を次のサイクルの重点にして、ドリルの回数を増やし、間違えた問題は復習で解き直す。"),
  tryNone: markText("目標を少し引き上げ、苦手な Part の問題にも手を広げる。"),
  listJoin: markText("、"),
};

export function ruleRetrospective(
  results: readonly GoalResult[],
  t: Translate,
  label: (metric: string) => string,
): Kpt {
  const join = (items: string[]) => items.join(t(ruleTexts.listJoin));
  const met = results.filter((result) => result.met);
  const unmet = results.filter((result) => !result.met);
  const keep = met.length
    ? t(ruleTexts.keepMet, {
        goals: join(
          met.map((result) =>
            t(ruleTexts.keepMetGoal, { metric: label(result.metric), achieved: percent(result.achieved) }),
          ),
        ),
      })
    : t(ruleTexts.keepNone);
  const problem = unmet.length
    ? t(ruleTexts.problemUnmet, {
        goals: join(
          unmet.map((result) =>
            t(ruleTexts.problemUnmetGoal, {
              metric: label(result.metric),
              achieved: percent(result.achieved),
              target: percent(result.target),
            }),
          ),
        ),
      })
    : t(ruleTexts.problemNone);
  const anySkill = unmet.some((result) => parseMetric(result.metric)?.skill);
  const tryText = unmet.length
    ? t(anySkill ? ruleTexts.trySkill : ruleTexts.tryPart, {
        metrics: join(unmet.map((result) => label(result.metric))),
      })
    : t(ruleTexts.tryNone);
  return { keep, problem, try: tryText };
}
