import type { PoolClient } from "@/content/pools";
import type { AuditLog } from "@/record/auditLog";
import type { DataFiles } from "@/shell/files/dataFiles";

/** The choices a restore applies. */
export interface PreferenceChoices {
  chooseModel: (model: string) => unknown;
  chooseEffort: (effort: string | null) => unknown;
  selectPersona: (persona: string) => unknown;
}

/** Everything export and restore touch on this machine, so both run the same against a test machine. */
export interface BackupMachine {
  now(): Date;
  record: AuditLog;
  files: Pick<DataFiles, "readText" | "writeText" | "exists" | "list">;
  pools: PoolClient;
  withPoolLock<T>(key: string, task: () => Promise<T>): Promise<T>;
  bankQuestionIds(): Promise<Set<string>>;
  currentPreferences(): { model: string; effort: string | null; persona: string };
  choices: PreferenceChoices;
  /** Writes the backup into the Downloads folder; answers the written file's full path. */
  saveToDownloads(fileName: string, content: string): Promise<unknown>;
}

export const backupExam = "toeic-lr";
export const backupParts = [1, 2, 3, 4, 5, 6, 7] as const;
