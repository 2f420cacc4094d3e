// The plan built without an AI: the three weakest parts, each with fixed tasks around its weak skills.
import { markText } from "@/i18n/translate";
import type { PlaceholderValues } from "@/kit/text/placeholders";
import { weakestParts, type Curriculum, type CurriculumInputs, type CurriculumTask, type Sprint } from "./curriculum";

export type Translate = (text: string, values?: PlaceholderValues) => string;

const fallbackParts = [5, 7, 3];
const focusLimit = 3;

function focusPartsOf({ partAccuracy, weakSkills }: CurriculumInputs): number[] {
  if (partAccuracy) return weakestParts(partAccuracy, focusLimit);
  const parts: number[] = [];
  for (const part of [...weakSkills.map((skill) => skill.part), ...fallbackParts])
    if (!parts.includes(part)) parts.push(part);
  return parts.slice(0, focusLimit);
}

const skillNow = (accuracy: number | null) => (accuracy === null ? "—" : `${Math.round(accuracy * 100)}%`);

function sprintFor(inputs: CurriculumInputs, part: number, index: number, t: Translate): Sprint {
  const label = inputs.exam.parts[part];
  const name = label ? t(label) : `Part ${part}`;
  const share = inputs.partAccuracy?.[String(part)];
  const now = share === undefined ? null : Math.round(share * 100);
  const weak = inputs.weakSkills.filter((skill) => skill.part === part).slice(0, 2);
  const skillLabel = (skill: (typeof weak)[number]) => t(skill.label);

  let goal: string;
  if (weak.length > 0)
    goal = t(markText("Part {part} の弱い観点（{skills}）の正答率をそれぞれ 20 ポイント上げる"), {
      part,
      skills: weak.map((skill) => `${skillLabel(skill)} ${skillNow(skill.accuracy)}`).join("、"),
    });
  else if (now === null)
    goal = t(markText("Part {part}（{name}）の解き方に慣れ、ドリル 5 回分の正答率を記録する"), { part, name });
  else
    goal = t(markText("Part {part}（{name}）の正答率を {now}% → {target}% に上げる"), {
      part,
      name,
      now,
      target: Math.min(100, now + 15),
    });

  const tasks: CurriculumTask[] = [
    ...weak.map((skill) => ({
      label: t(markText("弱点ドリルで「{skill}」を 3 回解く"), { skill: skillLabel(skill) }),
      why: t(markText("{skill} の正答率が {now} と弱いため"), {
        skill: skillLabel(skill),
        now: skillNow(skill.accuracy),
      }),
      points: 3,
      acceptance: t(markText("3 回分の採点が記録されている")),
    })),
    {
      label:
        part <= 4
          ? t(markText("Part {part} のリスニングを 5 回解く"), { part })
          : t(markText("Part {part} の学習ドリルを 5 回解く"), { part }),
      why: now === null ? t(markText("基礎を固めるため")) : t(markText("正答率 {now}% と弱点のため"), { now }),
      points: 3,
      acceptance: t(markText("5 回分の採点が記録されている")),
    },
    {
      label: t(markText("間違えた問題を「復習」で解き直す")),
      why: t(markText("同じミスを繰り返さないため")),
      points: 2,
      acceptance: t(markText("復習キューを空にする")),
    },
    {
      label: t(markText("「今日の10問」を 5 日続ける")),
      why: t(markText("毎日の習慣と実戦感覚のため")),
      points: 2,
      acceptance: t(markText("5 日分の記録がある")),
    },
  ];
  return {
    sprintIndex: index + 1,
    focusPart: part,
    ...(weak.length > 0 ? { focusSkills: weak.map(({ part, skill }) => ({ part, skill })) } : {}),
    goal,
    tasks,
  };
}

export function basicCurriculum(inputs: CurriculumInputs, t: Translate): Curriculum {
  const focusParts = focusPartsOf(inputs);
  return {
    examId: inputs.exam.id,
    targetScore: inputs.target,
    sprintCount: focusParts.length,
    focusParts,
    sprints: focusParts.map((part, index) => sprintFor(inputs, part, index, t)),
  };
}
