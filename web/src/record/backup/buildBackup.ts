import type { QuestionPool } from "@/content/schemas";
import type { EventRecord } from "@/record/eventRecord";
import { BACKUP_FORMAT, isLearnerFilePath, type BackupFile, type LearnerFile } from "./backupFile";
import { isBackupEligible, toSyncedEvent } from "./eligibility";

export interface BackupSource {
  createdAt: string;
  preferences: { model: string; effort: string | null | undefined; persona: string };
  events: readonly EventRecord[];
  pools: readonly QuestionPool[];
  files: readonly LearnerFile[];
  /**
   * Bank questions are not the learner's own: they stay behind, and the review records of them travel
   * as references that review resolves from the bank on the restoring machine.
   */
  excludeQuestionIds: ReadonlySet<string>;
}

export function buildBackup(source: BackupSource): BackupFile {
  const excluded = source.excludeQuestionIds;
  const events = source.events.filter(isBackupEligible).map((event) => ({ ...toSyncedEvent(event, excluded) }));
  const questions = source.pools
    .map((pool) => ({
      examId: pool.examId,
      part: pool.part,
      items: pool.questions.filter((question) => !excluded.has(question.id)),
    }))
    .filter((group) => group.items.length > 0);
  return {
    format: BACKUP_FORMAT,
    version: 1,
    createdAt: source.createdAt,
    preferences: {
      model: source.preferences.model,
      effort: source.preferences.effort ?? null,
      persona: source.preferences.persona,
    },
    events,
    questions,
    files: source.files.filter((file) => isLearnerFilePath(file.path)),
  };
}
