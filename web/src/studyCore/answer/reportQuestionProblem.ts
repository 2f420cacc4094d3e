import { QuestionProblemReported } from "@/record/catalogue";
import { studyRecord } from "@/record/studyRecord";

export const REPORT_REASONS = [
  { key: "wrong_answer", label: "正解がおかしい" },
  { key: "ambiguous", label: "正解が 2 つある / 決められない" },
  { key: "explanation", label: "解説がおかしい" },
  { key: "audio_image", label: "音声・写真の不具合" },
  { key: "typo", label: "誤字・英文の誤り" },
  { key: "other", label: "その他" },
] as const;
export type ReportReason = (typeof REPORT_REASONS)[number]["key"];

export const REPORT_NOTE_LIMIT = 300;

export interface QuestionProblem {
  questionId: string;
  part: number;
  surface: string;
  reason: ReportReason;
  note: string;
}

/**
 * Appends the learner's report through the study record, so the usage-signal hook turns it
 * into its upload; the note is trimmed and cut, and a blank one is stored as null.
 */
export async function reportQuestionProblem({ note, ...problem }: QuestionProblem): Promise<void> {
  const trimmed = note.trim();
  const record = QuestionProblemReported.create({
    ...problem,
    note: trimmed === "" ? null : trimmed.slice(0, REPORT_NOTE_LIMIT),
  });
  await studyRecord().append(record);
}
