import { poolClient, runExclusive } from "@/content/pools";
import { IpcBridge } from "@/shell/ipc/bridge";
import { appStore } from "@/shell/store/appStore";
import { dataFiles } from "@/shell/files/files";
import { studyRecord } from "@/record/studyRecord";
import { bankQuestionIds } from "@/record/backup/bankQuestionIds";
import type { BackupMachine } from "@/record/backup/backupMachine";
import { restoreChoices } from "./restoreChoices";

export const desktopBackupMachine: BackupMachine = {
  now: () => new Date(),
  record: studyRecord(),
  files: dataFiles,
  pools: poolClient,
  withPoolLock: runExclusive,
  bankQuestionIds: () => bankQuestionIds(dataFiles),
  currentPreferences: () => {
    const { model, effort, persona } = appStore.get();
    return { model, effort, persona };
  },
  choices: restoreChoices,
  saveToDownloads: (fileName, content) => IpcBridge.invoke("quill_backup_export", { fileName, content }),
};
