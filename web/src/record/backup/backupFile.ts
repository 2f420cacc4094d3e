import { z } from "zod";
import { ReadingQuestion } from "@/content/schemas";
import { markText } from "@/i18n/translate";

export const BACKUP_FORMAT = "quillmere-vale-backup";

const nonEmpty = z.string().min(1);

// Events keep every member: a restore appends them exactly as they were recorded.
const BackupEvent = z.looseObject({ id: nonEmpty, ts: nonEmpty, context: nonEmpty, type: nonEmpty });

export const BackupPreferences = z.object({
  model: z.string().optional(),
  effort: z.string().nullable().optional(),
  persona: z.string().optional(),
});
export type BackupPreferences = z.infer<typeof BackupPreferences>;

export const QuestionGroup = z.object({ examId: z.string(), part: z.number().int(), items: z.array(ReadingQuestion) });
export type QuestionGroup = z.infer<typeof QuestionGroup>;

export const LearnerFile = z.object({ path: z.string(), content: z.string() });
export type LearnerFile = z.infer<typeof LearnerFile>;

/** Unnamed members are dropped everywhere but in events. */
export const BackupFile = z.object({
  format: z.literal(BACKUP_FORMAT),
  version: z.literal(1),
  createdAt: z.string(),
  preferences: BackupPreferences.optional().transform((preferences) => preferences ?? {}),
  events: z.array(BackupEvent),
  questions: z.array(QuestionGroup),
  files: z.array(LearnerFile),
});
export type BackupFile = z.output<typeof BackupFile>;

export const notJsonText = markText("バックアップファイルを読み込めませんでした（JSON ではありません）。");
export const damagedText = markText(
  "バックアップファイルの形式が正しくありません（壊れているか、新しいバージョンのアプリで作られた可能性があります）。",
);
export const foreignText = markText("Quillmere Vale のバックアップファイルではありません。");

/** The validated backup; fails with one of the three untranslated texts above. */
export function parseBackup(text: string): BackupFile {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new Error(notJsonText);
  }
  const checked = BackupFile.safeParse(value);
  if (checked.success) return checked.data;
  const format = typeof value === "object" && value !== null ? (value as { format?: unknown }).format : undefined;
  throw new Error(format === BACKUP_FORMAT ? damagedText : foreignText);
}

const LEARNER_FOLDERS = [".quill/diagnostics/", ".quill/learner/", ".quill/sprints/"] as const;
export const learnerFolders = LEARNER_FOLDERS.map((folder) => folder.slice(0, -1));

/** Only direct learner files of the three folders travel; nothing may climb out of them. */
export function isLearnerFilePath(path: string): boolean {
  return (
    LEARNER_FOLDERS.some((folder) => path.startsWith(folder)) &&
    !path.includes("..") &&
    !path.includes("\\") &&
    path.length < 300
  );
}

/** "quillmere-vale-backup-" + the UTC date and hour-minute of `createdAt` + ".json". */
export function backupFileName(createdAt: string): string {
  return `${BACKUP_FORMAT}-${createdAt.replace(/[-:]/g, "").replace("T", "-").slice(0, 13)}.json`;
}
