import type { DataFiles } from "@/shell/files/dataFiles";
import { toTimeText } from "@/shell/clock/timeText";
import { clock, type Clock } from "@/shell/clock/clock";
import { parsePreferences, type LoadedPreferences, type Preferences } from "./preferences";

export const preferencesPath = ".quill/preferences.json";

// A passing read error at start-up should not cost the learner their choices for the session.
const readAttempts = 3;
const readRetryMs = 250;

/** Where a damaged or unreadable preferences file is kept before the first save replaces it. */
export function asideCopyPath(at: Date): string {
  const stamp = toTimeText(at).replace(/[-:]/g, "");
  return `.quill/preferences.kept-${stamp}.json`;
}

export interface PreferencesFile {
  /** Never rejects: any failure is reported through the file state of the result. */
  load(): Promise<LoadedPreferences>;
  /** Writes the whole record; never rejects, and a failed save leaves the file as it was. */
  save(record: Preferences): Promise<void>;
}

type Guard = { kind: "clear" } | { kind: "damaged"; text: string } | { kind: "unreadable" };

export function createPreferencesFile(files: DataFiles, time: Clock = clock): PreferencesFile {
  let guard: Guard = { kind: "clear" };
  let securing: Promise<boolean> | null = null;

  async function keepAside(text: string): Promise<void> {
    await files.writeText(asideCopyPath(new Date(time.now())), text);
  }

  // A file that could not be read as text (not UTF-8, or a read that kept failing) is kept as
  // its bytes: reading it again as text would fail the same way and no save would ever happen.
  async function keepBytesAside(): Promise<void> {
    await files.copy(preferencesPath, asideCopyPath(new Date(time.now())));
  }

  // The learner's file as it was found is copied aside once, before anything is written over it.
  async function secureFoundFile(): Promise<boolean> {
    if (guard.kind === "clear") return true;
    try {
      if (guard.kind === "damaged") {
        await keepAside(guard.text);
      } else if (await files.exists(preferencesPath)) {
        await keepBytesAside();
      }
      guard = { kind: "clear" };
      return true;
    } catch {
      return false;
    }
  }

  async function readFoundFile(): Promise<string | null> {
    for (let attempt = 1; ; attempt += 1) {
      try {
        return (await files.exists(preferencesPath)) ? await files.readText(preferencesPath) : null;
      } catch (error) {
        if (attempt === readAttempts) throw error;
        await time.sleep(readRetryMs);
      }
    }
  }

  return {
    async load() {
      guard = { kind: "clear" };
      let text: string | null;
      try {
        text = await readFoundFile();
      } catch {
        guard = { kind: "unreadable" };
        return { record: {}, file: "unreadable", rejected: [] };
      }
      if (text === null) return { record: {}, file: "missing", rejected: [] };
      const parsed = parsePreferences(text);
      if (parsed === null) {
        guard = { kind: "damaged", text };
        return { record: {}, file: "damaged", rejected: [] };
      }
      return { ...parsed, file: "read" };
    },

    async save(record) {
      securing ??= secureFoundFile().finally(() => (securing = null));
      if (!(await securing)) return;
      try {
        await files.writeText(preferencesPath, JSON.stringify(record, null, 2));
      } catch {
        // The store keeps the new value; the next successful save writes it.
      }
    },
  };
}
