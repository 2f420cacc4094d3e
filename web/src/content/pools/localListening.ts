// Listening questions kept as local files, one per part; this application only reads them.
import { ListeningQuestion } from "@/content/schemas";
import type { DataFiles } from "@/shell/files/dataFiles";

export const localListeningPath = (part: number) => `.quill/listening/local-part${part}.json`;

/** The valid questions of the part in file order; anything unreadable gives none. */
export async function loadLocalListening(files: DataFiles, part: number): Promise<ListeningQuestion[]> {
  let value: unknown;
  try {
    value = JSON.parse(await files.readText(localListeningPath(part)));
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  return value.flatMap((element) => {
    const parsed = ListeningQuestion.safeParse(element);
    return parsed.success && parsed.data.part === part ? [parsed.data] : [];
  });
}
