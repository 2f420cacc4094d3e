// The goal of step 3: the target tiers offered from the current estimate, the checks a goal must pass
// and the tutor's structured advice on it.
import { z } from "zod";
import { markText, translate } from "@/i18n/translate";
import type { ExamDefinition } from "@/studyCore/examDefinition";

export interface GoalTiers {
  low: number;
  mid: number;
  high: number;
}

/** The middle of the exam's range stands in for an estimate the learner does not have yet. */
const baseWithoutEstimate = 500;

export function goalTiers(estimate: number | null, exam: ExamDefinition): GoalTiers {
  const base = estimate ?? baseWithoutEstimate;
  const tier = (step: number) => {
    const rounded = Math.round((base + step) / exam.scoreStep) * exam.scoreStep;
    return Math.min(exam.scoreMax, Math.max(exam.scoreMin, rounded));
  };
  return { low: tier(30), mid: tier(60), high: tier(100) };
}

/** The calendar date `YYYY-MM-DD` at `now` where the learner is (or in the given time zone). */
export function localDateText(now: Date, timeZone?: string): string {
  const parts = new Intl.DateTimeFormat("en-CA", {
    timeZone,
    year: "numeric",
    month: "2-digit",
    day: "2-digit",
  }).formatToParts(now);
  const part = (type: string) => parts.find((entry) => entry.type === type)?.value ?? "";
  return `${part("year")}-${part("month")}-${part("day")}`;
}

/** The local date `weeks` weeks after `now`: where the deadline field starts. */
export function localDateAfterWeeks(now: Date, weeks: number): string {
  const later = new Date(now);
  later.setDate(later.getDate() + weeks * 7);
  return localDateText(later);
}

/**
 * The first rule a goal breaks, as the message to show, or null for a goal that can be set. The deadline
 * must lie after the learner's own today: a deadline of tomorrow morning in Japan is still tomorrow there.
 */
export function validateGoal(
  exam: ExamDefinition,
  target: number,
  deadline: string,
  now: Date,
  timeZone?: string,
): string | null {
  if (!Number.isFinite(target)) return translate("目標スコアが数値ではありません");
  if (target < exam.scoreMin || target > exam.scoreMax)
    return translate("目標スコアは {min}–{max} の範囲で指定してください", {
      min: exam.scoreMin,
      max: exam.scoreMax,
    });
  if (target % exam.scoreStep !== 0)
    return translate("目標スコアは {step} 点刻みで指定してください", { step: exam.scoreStep });
  if (!/^\d{4}-\d{2}-\d{2}$/.test(deadline)) return translate("達成期限は YYYY-MM-DD 形式で指定してください");
  if (deadline <= localDateText(now, timeZone)) return translate("達成期限は今日より後の日付にしてください");
  return null;
}

export const GoalAdvice = z.object({
  advice: z.string().min(1),
  suggestedTargetScore: z.number().nullable(),
  suggestedWeeks: z.number().nullable(),
});
export type GoalAdvice = z.infer<typeof GoalAdvice>;

const suggestionLine = markText("\n推奨: {details}");

/** An answer as the chat shows it: the advice, then the suggested target and weeks when there are any. */
export function formatAdvice(advice: GoalAdvice): string {
  const details: string[] = [];
  if (advice.suggestedTargetScore !== null)
    details.push(translate("{score} 点", { score: advice.suggestedTargetScore }));
  if (advice.suggestedWeeks !== null) details.push(translate("{weeks} 週", { weeks: advice.suggestedWeeks }));
  if (details.length === 0) return advice.advice;
  return advice.advice + translate(suggestionLine, { details: details.join(" / ") });
}
