// XP and the twenty badges, computed afresh from the study record every time they are shown.
import { markText } from "@/i18n/translate";
import type { EventRecord } from "@/record/eventRecord";
import {
  DiagnosticGraded,
  EstimatedScoreComputed,
  ExamResultReported,
  GoalSet,
  ReviewItemGraded,
  SprintRetrospectiveRecorded,
  SprintReviewed,
  SprintTaskCompleted,
} from "@/record/catalogue";
import { latestEvent } from "@/studyCore/statistics/learnerLevel";
import { progressSummary } from "@/studyCore/statistics/progressSummary";
import { readingsOf } from "@/studyCore/statistics/recordKinds";
import { studyStreak } from "@/studyCore/statistics/streak";

/** The task sizes a curriculum may give; anything else is brought to the nearest of them. */
export const taskPointSteps = [1, 2, 3, 5, 8] as const;

/** A task's points as counted: 0 when missing or not positive, else the nearest size (ties go down). */
export function clampPoints(points: unknown): number {
  if (typeof points !== "number" || !Number.isFinite(points) || points <= 0) return 0;
  let best: number = taskPointSteps[0];
  for (const step of taskPointSteps) if (Math.abs(step - points) < Math.abs(best - points)) best = step;
  return best;
}

const distinct = (keys: readonly string[]) => new Set(keys).size;

/**
 * Counts that each cycle contributes once: a check done twice, or a task ticked twice through a race,
 * still counts once for its sprint.
 */
function cycleCounts(events: readonly EventRecord[]) {
  const tasks = new Map<string, number>();
  for (const { payload } of readingsOf(events, SprintTaskCompleted)) {
    const key = `${payload.sprintId}#${payload.taskIndex}`;
    if (!tasks.has(key)) tasks.set(key, clampPoints(payload.points));
  }
  return {
    tasksDone: tasks.size,
    taskPoints: [...tasks.values()].reduce((sum, points) => sum + points, 0),
    sprintsReviewed: distinct(readingsOf(events, SprintReviewed).map(({ payload }) => payload.sprintId)),
    sprintsClosed: distinct(readingsOf(events, SprintRetrospectiveRecorded).map(({ payload }) => payload.sprintId)),
  };
}

export function experiencePoints(events: readonly EventRecord[]): number {
  const counts = cycleCounts(events);
  return counts.taskPoints + 10 * counts.sprintsReviewed + 5 * readingsOf(events, EstimatedScoreComputed).length;
}

export interface Badge {
  id: string;
  icon: string;
  label: string;
  category: string;
  description: string;
  earned: boolean;
  progress: { current: number; target: number };
}

interface BadgeValues {
  diagnostics: number;
  tasksDone: number;
  sprintsReviewed: number;
  sprintsClosed: number;
  reviews: number;
  debriefs: number;
  longestStreak: number;
  questions: number;
  xp: number;
  goalReached: number;
  scoreGain: number;
}

interface BadgeRule {
  id: string;
  icon: string;
  label: string;
  category: string;
  description: string;
  value: (values: BadgeValues) => number;
  target: number;
}

const firstSteps = markText("はじめの一歩");
const keepingOn = markText("継続");
const mastery = markText("習熟");
const rank = markText("ランク");
const achievement = markText("達成");

export const badgeRules: readonly BadgeRule[] = [
  {
    id: "first-diagnostic",
    icon: "🧭",
    label: markText("初診断"),
    category: firstSteps,
    description: markText("診断テストを 1 回受ける"),
    value: (v) => v.diagnostics,
    target: 1,
  },
  {
    id: "first-task",
    icon: "🌱",
    label: markText("初タスク完了"),
    category: firstSteps,
    description: markText("学習サイクルのタスクを 1 つ完了する"),
    value: (v) => v.tasksDone,
    target: 1,
  },
  {
    id: "first-sprint",
    icon: "🏁",
    label: markText("初サイクル達成"),
    category: firstSteps,
    description: markText("学習サイクルの確認（達成チェック）まで 1 回やり切る"),
    value: (v) => v.sprintsReviewed,
    target: 1,
  },
  {
    id: "first-round",
    icon: "🔄",
    label: markText("はじめての 1 周"),
    category: firstSteps,
    description: markText("学習サイクルを計画からふりかえりまで 1 周する"),
    value: (v) => v.sprintsClosed,
    target: 1,
  },
  {
    id: "first-review",
    icon: "📖",
    label: markText("初復習"),
    category: firstSteps,
    description: markText("復習キューの問題を 1 問解き直す"),
    value: (v) => v.reviews,
    target: 1,
  },
  {
    id: "first-debrief",
    icon: "🗣️",
    label: markText("初ふり返り"),
    category: firstSteps,
    description: markText("受験結果をふり返りルームで報告する"),
    value: (v) => v.debriefs,
    target: 1,
  },
  {
    id: "streak-3",
    icon: "🔥",
    label: markText("3 日連続"),
    category: keepingOn,
    description: markText("3 日連続で学習する"),
    value: (v) => v.longestStreak,
    target: 3,
  },
  {
    id: "streak-7",
    icon: "🔥",
    label: markText("7 日連続"),
    category: keepingOn,
    description: markText("7 日連続で学習する"),
    value: (v) => v.longestStreak,
    target: 7,
  },
  {
    id: "streak-14",
    icon: "🔥",
    label: markText("14 日連続"),
    category: keepingOn,
    description: markText("14 日連続で学習する"),
    value: (v) => v.longestStreak,
    target: 14,
  },
  {
    id: "streak-30",
    icon: "🔥",
    label: markText("30 日連続"),
    category: keepingOn,
    description: markText("30 日連続で学習する"),
    value: (v) => v.longestStreak,
    target: 30,
  },
  {
    id: "q-50",
    icon: "✏️",
    label: markText("50 問"),
    category: mastery,
    description: markText("通算 50 問を解く"),
    value: (v) => v.questions,
    target: 50,
  },
  {
    id: "q-200",
    icon: "✏️",
    label: markText("200 問"),
    category: mastery,
    description: markText("通算 200 問を解く"),
    value: (v) => v.questions,
    target: 200,
  },
  {
    id: "q-500",
    icon: "✏️",
    label: markText("500 問"),
    category: mastery,
    description: markText("通算 500 問を解く"),
    value: (v) => v.questions,
    target: 500,
  },
  {
    id: "review-10",
    icon: "🎓",
    label: markText("復習の達人"),
    category: mastery,
    description: markText("復習を通算 10 問こなす"),
    value: (v) => v.reviews,
    target: 10,
  },
  {
    id: "xp-bronze",
    icon: "🥉",
    label: markText("ブロンズ"),
    category: rank,
    description: markText("XP を 50 貯める"),
    value: (v) => v.xp,
    target: 50,
  },
  {
    id: "xp-silver",
    icon: "🥈",
    label: markText("シルバー"),
    category: rank,
    description: markText("XP を 150 貯める"),
    value: (v) => v.xp,
    target: 150,
  },
  {
    id: "xp-gold",
    icon: "🥇",
    label: markText("ゴールド"),
    category: rank,
    description: markText("XP を 400 貯める"),
    value: (v) => v.xp,
    target: 400,
  },
  {
    id: "xp-platinum",
    icon: "💎",
    label: markText("プラチナ"),
    category: rank,
    description: markText("XP を 800 貯める"),
    value: (v) => v.xp,
    target: 800,
  },
  {
    id: "goal-reached",
    icon: "🎯",
    label: markText("目標達成"),
    category: achievement,
    description: markText("目標スコアに実測で到達する"),
    value: (v) => v.goalReached,
    target: 1,
  },
  {
    id: "score-up-50",
    icon: "📈",
    label: markText("スコアアップ"),
    category: achievement,
    description: markText("推定スコアを初回から +50 点伸ばす"),
    value: (v) => v.scoreGain,
    target: 50,
  },
];

export interface GamificationSummary {
  xp: number;
  badges: Badge[];
  earnedCount: number;
  totalCount: number;
  nextBadge: Badge | null;
}

function badgeValues(events: readonly EventRecord[], now: string): BadgeValues {
  const counts = cycleCounts(events);
  const target = latestEvent(events, GoalSet)?.payload.targetScore ?? null;
  const reported = readingsOf(events, ExamResultReported).filter(
    ({ payload }) => payload.taken && typeof payload.score === "number",
  );
  const estimates = readingsOf(events, EstimatedScoreComputed);
  return {
    diagnostics: readingsOf(events, DiagnosticGraded).length,
    tasksDone: counts.tasksDone,
    sprintsReviewed: counts.sprintsReviewed,
    sprintsClosed: counts.sprintsClosed,
    reviews: readingsOf(events, ReviewItemGraded).length,
    debriefs: readingsOf(events, ExamResultReported).length,
    longestStreak: studyStreak(events, now).longest,
    questions: progressSummary(events).questionsAnswered,
    xp: experiencePoints(events),
    goalReached: target !== null && reported.some(({ payload }) => (payload.score as number) >= target) ? 1 : 0,
    scoreGain: estimates.length >= 2 ? estimates.at(-1)!.payload.mid - estimates[0].payload.mid : 0,
  };
}

/** XP and badges of a study record; `now` (a time text) decides the streak. */
export function gamificationSummary(events: readonly EventRecord[], now = "1970-01-01T00:00:00Z"): GamificationSummary {
  const values = badgeValues(events, now);
  const badges = badgeRules.map((rule): Badge => {
    const value = rule.value(values);
    return {
      id: rule.id,
      icon: rule.icon,
      label: rule.label,
      category: rule.category,
      description: rule.description,
      earned: value >= rule.target,
      progress: { current: Math.min(Math.max(value, 0), rule.target), target: rule.target },
    };
  });
  const earnedCount = badges.filter((badge) => badge.earned).length;
  return {
    xp: values.xp,
    badges,
    earnedCount,
    totalCount: badges.length,
    nextBadge: badges.find((badge) => !badge.earned) ?? null,
  };
}
