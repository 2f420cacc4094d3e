// Asking the tutor whether a goal is realistic; the answer is structured so the suggested target and
// weeks can be shown apart from the advice.
import type { AiCallOptions } from "@/ai/readiness";
import type { AiRunner } from "@/ai/runner";
import type { ProgressCallback } from "@/ai/progress";
import type { ExamDefinition } from "@/studyCore/examDefinition";
import { GoalAdvice } from "./goalRules";
import { askTwice } from "./structuredAnswer";

export interface GoalAdviceRequest {
  exam: ExamDefinition;
  estimate: number | null;
  target: number | string;
  deadline: string;
  message: string;
  resume: string | null;
  onProgress?: ProgressCallback;
  options: AiCallOptions;
  /** The learner let the tutor read their study record. */
  useLearnerData: boolean;
}

export function goalAdvicePrompt({ exam, estimate, target, deadline, message }: GoalAdviceRequest): string {
  return [
    `あなたは ${exam.label} の学習コーチです。受験者の目標設定について相談に乗ります。`,
    "",
    estimate !== null ? `受験者の現在の推定スコアは約 ${estimate} 点です。` : "受験者の現在のスコアは未測定です。",
    `目標スコア: ${target} 点`,
    `達成期限: ${deadline}`,
    "",
    `学習者からの相談: ${message}`,
    "",
    "学習者の実際の学習履歴は、いまの作業フォルダ (このアプリの .quill/audit/) に JSONL (1 行 1 イベント) で記録されています。",
    "必要なら Read / Grep で参照してください (diagnostic_graded の partAccuracy は Part 別正答率、estimated_score_computed は推定スコア、study_test_graded は演習の正答率、sprint_ で始まるイベントは学習サイクルの進み具合です)。",
    "一般論ではなく、実データに基づいて具体的に助言してください。",
    "(例: 「Part 5 の正答率が 3 回続けて 60% 前後で伸び悩んでいるので、文法の型を先に固めましょう」)",
    "",
    "目標の現実性や学習者の質問に日本語で答えてください。期間配分・注意点も含めてよい。",
    "必要なら、より現実的な推奨目標スコアと達成までの週数を提案してください。",
    "",
    "ファイルを参照した後も含め、最終出力は次のスキーマに厳密一致する JSON のみにしてください。",
    "コードフェンスや前後の文章は付けず、提案がない項目は null にしてください。",
    "",
    "{",
    '  "advice": "目標の現実性についての助言 (日本語)",',
    '  "suggestedTargetScore": 730,',
    '  "suggestedWeeks": 12',
    "}",
  ].join("\n");
}

export async function requestGoalAdvice(
  runner: AiRunner,
  request: GoalAdviceRequest,
): Promise<{ advice: GoalAdvice; sessionId: string | null }> {
  const { value, sessionId } = await askTwice(
    GoalAdvice,
    goalAdvicePrompt(request),
    (prompt) =>
      runner.run(
        {
          ...request.options,
          prompt,
          purpose: "coach",
          ...(request.resume ? { resume: request.resume } : {}),
          ...(request.useLearnerData ? { tools: { learnerData: true } } : {}),
        },
        request.onProgress,
      ),
    "目標助言の生成に失敗しました (リトライ後): ",
  );
  return { advice: value, sessionId };
}
