import { markText } from "@/i18n/translate";
import {
  CurriculumGenerated,
  DiagnosticGraded,
  DiagnosticQuestionsGenerated,
  GoalSet,
  PlacementCompleted,
  SprintPlanned,
  StudyTestGraded,
  type EventType,
} from "@/record/catalogue";
import type { EventRecord } from "@/record/eventRecord";
import type { PageId } from "@/shell/navigation/pageIds";

export interface OnboardingStep {
  n: number;
  title: string;
  detail: string;
  page: PageId;
  /** Any one of these records unlocks the step; none means always open. */
  unlockedBy: EventType<Record<string, unknown>>[];
}

export const onboardingSteps: OnboardingStep[] = [
  {
    n: 1,
    title: markText("診断テスト"),
    detail: markText("今の実力を測るテスト（8〜20 問）を解く"),
    page: "diagnostic",
    unlockedBy: [],
  },
  {
    n: 2,
    title: markText("採点 / 推定スコア"),
    detail: markText("自動で採点し、TOEIC の推定スコアの目安を出す"),
    page: "diagnostic",
    // The live placement writes no questions-generated record; finishing it completes step 1 as well.
    unlockedBy: [DiagnosticQuestionsGenerated, PlacementCompleted],
  },
  {
    n: 3,
    title: markText("目標設定"),
    detail: markText("目標スコアと期限を決める（AI 家庭教師に相談もできる）"),
    page: "goal",
    unlockedBy: [DiagnosticGraded],
  },
  {
    n: 4,
    title: markText("カリキュラム生成"),
    detail: markText("目標と弱点の Part から学習計画を組む"),
    page: "curriculum",
    unlockedBy: [GoalSet],
  },
  {
    n: 5,
    title: markText("学習 / テスト"),
    detail: markText("カリキュラムに沿った学習コンテンツとテストをやり込む"),
    page: "study",
    unlockedBy: [CurriculumGenerated],
  },
  {
    n: 6,
    title: markText("学習サイクル"),
    detail: markText("サイクルの計画を立て、タスクをこなして達成度を確認する"),
    page: "sprint",
    unlockedBy: [StudyTestGraded],
  },
  {
    n: 7,
    title: markText("ふりかえって次へ"),
    detail: markText("サイクルをふりかえり（よかった点・課題・次に試すこと）、計画を見直して次のサイクルへつなげる"),
    page: "sprint",
    unlockedBy: [SprintPlanned],
  },
];

/** One flag per step; a step once unlocked stays unlocked, since the record only grows. */
export function onboardingUnlocks(events: readonly EventRecord[]): boolean[] {
  return onboardingSteps.map(
    (step) =>
      step.unlockedBy.length === 0 || events.some((event) => step.unlockedBy.some((type) => type.matches(event))),
  );
}
