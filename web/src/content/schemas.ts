import { z } from "zod";

const text = (min: number, max?: number) => {
  const base = z.string({ error: "文字列が必要です" });
  const atLeast = base.min(min, `${min} 文字以上必要です`);
  return max === undefined ? atLeast : atLeast.max(max, `${max} 文字以内にしてください`);
};

const wholeNumber = (min: number, max?: number) => {
  const base = z.number({ error: "数値が必要です" }).int("整数が必要です").min(min, `${min} 以上の整数が必要です`);
  return max === undefined ? base : base.max(max, `${max} 以下の整数が必要です`);
};

const url = z.url({ error: "URL の形式ではありません" });

// Local photos live only under .quill/images, so a record can never name a file elsewhere.
const IMAGE_PATH = /^\.quill\/images\/(?:[A-Za-z0-9_-]+\/)*[A-Za-z0-9_-]+\.(?:png|jpg|webp)$/;

export const Choice = z.object({
  key: text(1),
  text: text(1),
});
export type Choice = z.infer<typeof Choice>;

const ANSWER_MESSAGE = "answer は choices のいずれかの key と一致する必要があります";
const SCRIPT_MESSAGE = "Part2〜4 は script (聞こえる発言・会話・説明文) が必須です";
const PICTURE_MESSAGE = "Part1 は写真 (imageUrl か imagePath) が必須です";

type Checked = { choices: Choice[]; answer: string };

function checkAnswer(question: Checked, ctx: z.RefinementCtx) {
  if (!question.choices.some((choice) => choice.key === question.answer)) {
    ctx.addIssue({ code: "custom", path: ["answer"], message: ANSWER_MESSAGE });
  }
}

const filled = (value: string | undefined) => value !== undefined && value !== "";

// The fields both question forms share, in the order their checks are reported.
const questionFields = {
  stem: text(1),
  choices: z.array(Choice).min(2, "選択肢は 2 つ以上必要です"),
  answer: text(1),
  explanation: z.string({ error: "文字列が必要です" }).optional(),
  difficulty: wholeNumber(1, 5).optional(),
  skill: text(1, 40).optional(),
};

export const ListeningQuestion = z
  .object({
    id: text(1),
    part: wholeNumber(1, 4),
    script: z.string({ error: "文字列が必要です" }),
    imageUrl: url.optional(),
    imagePath: z
      .string({ error: "文字列が必要です" })
      .regex(IMAGE_PATH, ".quill/images/ 以下の png・jpg・webp ファイルを指定してください")
      .optional(),
    audioUrl: url.optional(),
    ...questionFields,
    setId: text(1, 80).optional(),
    setNo: wholeNumber(1, 10).optional(),
  })
  .superRefine((question, ctx) => {
    checkAnswer(question, ctx);
    if (question.part >= 2 && question.script.trim() === "") {
      ctx.addIssue({ code: "custom", path: ["script"], message: SCRIPT_MESSAGE });
    }
    if (question.part === 1 && !filled(question.imageUrl) && !filled(question.imagePath)) {
      ctx.addIssue({ code: "custom", path: ["imageUrl"], message: PICTURE_MESSAGE });
    }
  });
export type ListeningQuestion = z.infer<typeof ListeningQuestion>;

export const ReadingQuestion = z
  .object({
    id: text(1),
    part: wholeNumber(1),
    ...questionFields,
  })
  .superRefine(checkAnswer);
export type ReadingQuestion = z.infer<typeof ReadingQuestion>;

export const QuestionPool = z.object({
  examId: text(1),
  part: wholeNumber(1),
  questions: z.array(ReadingQuestion),
  usedIds: z.array(z.string({ error: "文字列が必要です" })),
});
export type QuestionPool = z.infer<typeof QuestionPool>;

/** One text for the learner or a log: each failing check as `path: message`, joined by `; `. */
export function formatIssues(error: z.ZodError): string {
  return error.issues
    .map((issue) => (issue.path.length ? `${issue.path.join(".")}: ${issue.message}` : issue.message))
    .join("; ");
}
