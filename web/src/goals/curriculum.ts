// Step 4's plan of learning cycles: each cycle attacks one weak part (and at most two weak skills of
// it), built by the AI from the record or, without an AI, by a fixed rule.
import { z } from "zod";
import type { AiCallOptions } from "@/ai/readiness";
import type { AiRunner } from "@/ai/runner";
import type { ProgressCallback } from "@/ai/progress";
import type { ExamDefinition } from "@/studyCore/examDefinition";
import { askTwice } from "./structuredAnswer";

const positiveWhole = z.number().int().positive();

export const FocusSkill = z.object({ part: positiveWhole, skill: z.string().min(1) });
export type FocusSkill = z.infer<typeof FocusSkill>;

export const CurriculumTask = z.object({
  label: z.string().min(1),
  why: z.string().optional(),
  points: positiveWhole,
  acceptance: z.string().optional(),
});
export type CurriculumTask = z.infer<typeof CurriculumTask>;

export const Sprint = z.object({
  sprintIndex: positiveWhole,
  focusPart: positiveWhole,
  focusSkills: z.array(FocusSkill).optional(),
  goal: z.string().min(1),
  tasks: z.array(CurriculumTask).min(1),
});
export type Sprint = z.infer<typeof Sprint>;

export const Curriculum = z.object({
  examId: z.string().min(1),
  targetScore: z.number(),
  sprintCount: positiveWhole,
  focusParts: z.array(positiveWhole).min(1),
  sprints: z.array(Sprint).min(1),
});
export type Curriculum = z.infer<typeof Curriculum>;

/** Share correct per exam part, keyed by the part number as text. */
export type PartAccuracy = Record<string, number>;

export interface WeakSkill {
  part: number;
  skill: string;
  label: string;
  /** Share correct among the recent answers, null without any. */
  accuracy: number | null;
  recentAnswered: number;
}

export interface CurriculumInputs {
  exam: ExamDefinition;
  target: number;
  estimate: number | null;
  partAccuracy: PartAccuracy | null;
  weakSkills: readonly WeakSkill[];
}

/** Parts by accuracy ascending, ties by part number, cut to `limit` when one is given. */
export function weakestParts(partAccuracy: PartAccuracy, limit?: number): number[] {
  const ordered = Object.entries(partAccuracy)
    .map(([part, accuracy]) => ({ part: Number(part), accuracy }))
    .filter(({ part, accuracy }) => Number.isInteger(part) && part > 0 && Number.isFinite(accuracy))
    .sort((a, b) => a.accuracy - b.accuracy || a.part - b.part)
    .map(({ part }) => part);
  return limit === undefined ? ordered : ordered.slice(0, limit);
}

const percent = (share: number) => Math.round(share * 100);
const percentText = (share: number | null) => (share === null ? "—" : `${percent(share)}%`);

export function curriculumPrompt({ exam, target, estimate, partAccuracy, weakSkills }: CurriculumInputs): string {
  const partLines = partAccuracy
    ? weakestParts(partAccuracy).map(
        (part) => `- Part ${part} (${exam.parts[part] ?? "?"}): 正答率 ${percent(partAccuracy[String(part)])}%`,
      )
    : [];
  const skillLines = weakSkills.map(
    (skill) =>
      `- Part ${skill.part} ${skill.label} ${JSON.stringify({ part: skill.part, skill: skill.skill })}: 正答率 ${percentText(skill.accuracy)} (直近 ${skill.recentAnswered} 問)`,
  );
  const example = {
    examId: exam.id,
    targetScore: target,
    sprintCount: 4,
    focusParts: [5, 7],
    sprints: [
      {
        sprintIndex: 1,
        focusPart: 5,
        focusSkills: [{ part: 5, skill: "tense-voice" }],
        goal: "Part 5 の時制問題の正答率を 60% → 80% に上げる",
        tasks: [
          {
            label: "弱点ドリルで時制問題を 3 回解く",
            why: "時制の正答率が低いため",
            points: 3,
            acceptance: "3 回分の採点が記録されている",
          },
          {
            label: "間違えた時制問題を復習で解き直す",
            why: "同じミスを繰り返さないため",
            points: 2,
            acceptance: "復習キューを空にする",
          },
        ],
      },
    ],
  };
  return [
    `あなたは ${exam.label} の学習設計者です。受験者の弱点と目標から学習カリキュラムを組みます。`,
    "",
    estimate !== null ? `現在の推定スコア: ${estimate} 点` : "現在のスコア: 未測定",
    `目標スコア: ${target} 点`,
    "",
    "Part 別正答率 (低い順 = 弱点優先):",
    ...(partLines.length > 0 ? partLines : ["- (診断データなし)"]),
    "",
    "弱い観点 (Part よりひとつ細かい弱点。設問の型・文法の項目など。正答率の低い順):",
    ...(skillLines.length > 0 ? skillLines : ["- (観点ごとの記録なし)"]),
    "",
    "要件:",
    "- 正答率の低い Part から優先して攻略する。",
    '- 弱い観点がある場合、各 sprint の focusSkills に上の一覧の "part"/"skill" の組を最大 2 つ入れ、goal と tasks でもその観点を名指しする (例: 「時制の正答率を上げる」「前置詞ドリルを 3 回」)。一覧にない観点は使わない。弱い観点がなければ focusSkills は省く。',
    "- 1 sprint は 1〜2 週間。sprint の数は目標までの距離から決める。",
    "- 各 sprint に focusPart、測定できる goal、具体的な tasks を複数入れる。",
    "- 各 task は label (何をするか)、why (どの弱点を解消するか)、points (難しさ。1, 2, 3, 5, 8 のいずれか。易しい = 1、難しい = 8)、acceptance (完了の定義) を持つ。",
    "",
    "出力は **次のスキーマに厳密一致する JSON のみ**。コードフェンス・説明文を含めない。",
    "",
    JSON.stringify(example, null, 2),
  ].join("\n");
}

/** Keeps the focus skills the exam knows, each pair once and at most two; none left removes the field. */
export function cleanFocusSkills(exam: ExamDefinition, sprint: Sprint): Sprint {
  const { focusSkills, ...rest } = sprint;
  if (!focusSkills) return sprint;
  const kept: FocusSkill[] = [];
  for (const pair of focusSkills) {
    const known = exam.skills[pair.part]?.some((skill) => skill.id === pair.skill) ?? false;
    const repeated = kept.some((seen) => seen.part === pair.part && seen.skill === pair.skill);
    if (known && !repeated && kept.length < 2) kept.push({ part: pair.part, skill: pair.skill });
  }
  return kept.length > 0 ? { ...rest, focusSkills: kept } : rest;
}

export async function requestCurriculum(
  runner: AiRunner,
  inputs: CurriculumInputs,
  onProgress: ProgressCallback | undefined,
  options: AiCallOptions,
): Promise<Curriculum> {
  const { value } = await askTwice(
    Curriculum,
    curriculumPrompt(inputs),
    (prompt) => runner.run({ ...options, prompt, purpose: "coach" }, onProgress),
    "カリキュラムの生成に失敗しました (リトライ後): ",
  );
  return { ...value, sprints: value.sprints.map((sprint) => cleanFocusSkills(inputs.exam, sprint)) };
}
