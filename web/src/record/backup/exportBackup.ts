import { BackupExported } from "@/record/catalogue";
import { backupFileName } from "./backupFile";
import { backupExam, backupParts, type BackupMachine } from "./backupMachine";
import { buildBackup } from "./buildBackup";
import { collectBackupFiles } from "./collectBackupFiles";

export interface ExportResult {
  path: string | null;
  fileName: string;
  events: number;
  questions: number;
}

/** Builds a backup of this machine and writes it into the Downloads folder. */
export async function exportBackup(machine: BackupMachine): Promise<ExportResult> {
  const excludeQuestionIds = await machine.bankQuestionIds();
  const preferences = machine.currentPreferences();
  const createdAt = machine.now().toISOString();
  const events = await machine.record.readAll();
  const pools = await Promise.all(backupParts.map((part) => machine.pools.load(backupExam, part)));
  const files = await collectBackupFiles(machine.files);

  const backup = buildBackup({ createdAt, preferences, events, pools, files, excludeQuestionIds });
  const fileName = backupFileName(createdAt);
  const answer = await machine.saveToDownloads(fileName, JSON.stringify(backup));

  const questions = backup.questions.reduce((total, group) => total + group.items.length, 0);
  const exported = BackupExported.create({
    fileName,
    eventCount: backup.events.length,
    questionCount: questions,
    fileCount: backup.files.length,
  });
  // The file is already written; a record that cannot be appended does not undo that.
  await machine.record.append(exported).catch(() => {});
  return { path: typeof answer === "string" ? answer : null, fileName, events: backup.events.length, questions };
}
