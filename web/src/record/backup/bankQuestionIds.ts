import { builtInReadingIds } from "@/content/accessors";
import type { DataFiles } from "@/shell/files/dataFiles";

const bankParts = [5, 6, 7, 1, 2, 3, 4];

/** Ids of the built-in reading questions and of the downloaded bank's; a missing or damaged bank file adds none. */
export async function bankQuestionIds(files: Pick<DataFiles, "readText">): Promise<Set<string>> {
  const ids = await builtInReadingIds();
  for (const part of bankParts) {
    try {
      const bank = JSON.parse(await files.readText(`.quill/orb-bank/toeic-lr-part${part}.json`)) as { ids?: unknown };
      if (Array.isArray(bank.ids)) for (const id of bank.ids) if (typeof id === "string") ids.add(id);
    } catch {
      // No bank for this part.
    }
  }
  return ids;
}
