// The debrief room's talk with the AI: a warm conversation in which the AI returns the exam result as soon
// as it knows it. A result is taken only when its score and date could be real; otherwise the AI asks again.
import { z } from "zod";
import type { AiCallOptions } from "@/ai/readiness";
import type { AiRunner } from "@/ai/runner";
import type { ProgressCallback } from "@/ai/progress";
import type { ExamDefinition } from "@/studyCore/examDefinition";
import { askTwice } from "@/goals/structuredAnswer";

/** Whether `text` names a calendar day that exists (no 2 月 30 日) and is not after `today`. */
function isPastOrToday(text: string, today: string): boolean {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(text)) return false;
  const [year, month, day] = text.split("-").map(Number);
  const date = new Date(Date.UTC(year, month - 1, day));
  const exists = date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day;
  return exists && text <= today;
}

export function examResultSchema(exam: ExamDefinition, today: string) {
  return z.object({
    taken: z.boolean(),
    kind: z.enum(["official", "mock"]),
    score: z
      .number()
      .int()
      .min(exam.scoreMin)
      .max(exam.scoreMax)
      .refine((score) => score % exam.scoreStep === 0, `スコアは ${exam.scoreStep} 点刻みです`)
      .nullable(),
    takenOn: z
      .string()
      .refine((text) => isPastOrToday(text, today), "takenOn は今日以前の実在する日付 (YYYY-MM-DD) にしてください")
      .nullable(),
    note: z.string().nullable(),
  });
}

export interface ExamResult {
  taken: boolean;
  kind: "official" | "mock";
  score: number | null;
  takenOn: string | null;
  note: string | null;
}

export function debriefAnswerSchema(exam: ExamDefinition, today: string) {
  return z.object({ reply: z.string().min(1), result: examResultSchema(exam, today).nullable() });
}

export interface DebriefAnswer {
  reply: string;
  result: ExamResult | null;
}

export type Outcome =
  | { kind: "notTaken" }
  | { kind: "noGoal" }
  | { kind: "achieved"; target: number; gap: number }
  | { kind: "below"; target: number; gap: number };

export function outcomeOf(result: ExamResult, target: number | null): Outcome {
  if (!result.taken) return { kind: "notTaken" };
  if (result.score === null || target === null) return { kind: "noGoal" };
  return result.score >= target
    ? { kind: "achieved", target, gap: result.score - target }
    : { kind: "below", target, gap: target - result.score };
}

/** Whether a result tells something the latest stored one does not: another score, kind or date. */
export function isNewResult(result: ExamResult, latest: ExamResult | null): boolean {
  return (
    latest === null ||
    result.score !== latest.score ||
    result.kind !== latest.kind ||
    result.takenOn !== latest.takenOn ||
    result.taken !== latest.taken
  );
}

export function debriefPrompt(exam: ExamDefinition, target: number | null, message: string): string {
  return [
    `あなたは ${exam.label} 対策の学習コーチです。生徒が受けてきた試験のふり返りを、`,
    "フォームではなく **自然な会話** で聞き出します。次を守ってください:",
    "- 温かく、雑談のトーンで。1 度のメッセージで尋ねるのは 1 つだけ。",
    "- 聞きたいのは: 実際に受けたか / 公式か模試か / スコア (任意、覚えていなければ無理に聞かない) / 手応え。",
    "- スコアを催促しない。「まだ結果が出てない」「覚えてない」もそのまま受け止める。",
    ...(target !== null ? [`- 生徒の目標スコアは ${target} 点。達成していそうなら一緒に喜ぶ。`] : []),
    "- 受験の有無と種別 (公式/模試) が分かったら result を埋める。score/takenOn/note は分かった分だけ、",
    "  不明は null。まだ足りなければ result は null のままにして、会話を続ける。",
    "出力は **次のスキーマに厳密一致する有効な JSON のみ** (前後に文章やコードフェンスを付けない):",
    "{",
    '  "reply": "生徒に見せる会話メッセージ (日本語)",',
    '  "result": null | {',
    '    "taken": true/false, "kind": "official"|"mock",',
    '    "score": 数値 or null, "takenOn": "YYYY-MM-DD" or null, "note": "手応えメモ" or null',
    "  }",
    "}",
    `生徒のメッセージ: ${message}`,
  ].join("\n");
}

export interface DebriefTurnRequest {
  exam: ExamDefinition;
  target: number | null;
  message: string;
  sessionId: string | null;
  onProgress?: ProgressCallback;
  options: AiCallOptions;
  /** The learner's date `YYYY-MM-DD`: an exam date after it is refused. */
  today: string;
}

export async function debriefTurn(
  runner: AiRunner,
  request: DebriefTurnRequest,
): Promise<{ turn: DebriefAnswer; sessionId: string | null }> {
  const { value, sessionId } = await askTwice(
    debriefAnswerSchema(request.exam, request.today),
    debriefPrompt(request.exam, request.target, request.message),
    (prompt) =>
      runner.run(
        {
          ...request.options,
          prompt,
          purpose: "generate",
          ...(request.sessionId ? { resume: request.sessionId } : {}),
        },
        request.onProgress,
      ),
    "ふり返りの応答に失敗しました (リトライ後): ",
  );
  return { turn: value, sessionId };
}
