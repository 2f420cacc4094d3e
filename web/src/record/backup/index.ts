export { BackupCard } from "./BackupCard";
export { exportBackup, type ExportResult } from "./exportBackup";
export { prepareRestore, applyRestore, type PreparedRestore } from "./restoreBackup";
export { parseBackup, backupFileName, BackupFile } from "./backupFile";
export { isSyncedEvent, toSyncedEvent, backupExcludedTypes, syncExcludedContexts } from "./eligibility";
export { bankQuestionIds } from "./bankQuestionIds";
