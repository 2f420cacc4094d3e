import type { DataFiles } from "@/shell/files/dataFiles";
import { learnerFolders, type LearnerFile } from "./backupFile";

/** The direct children of the three learner folders; an unlistable folder or unreadable entry is passed over. */
export async function collectBackupFiles(files: Pick<DataFiles, "readText" | "list">): Promise<LearnerFile[]> {
  const collected: LearnerFile[] = [];
  for (const folder of learnerFolders) {
    const names = await files.list(folder).catch(() => [] as string[]);
    for (const name of names) {
      const path = `${folder}/${name}`;
      try {
        collected.push({ path, content: await files.readText(path) });
      } catch {
        // A subfolder or an unreadable file is not a learner file.
      }
    }
  }
  return collected;
}
