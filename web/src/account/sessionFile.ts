// Where the auth client keeps the session and the code verifier: one private file of the data root,
// replaced whole on every change, rather than the web view's own storage, whose database keeps old
// values in its journal long after they were removed. Signing out leaves no token in any file.
import type { DataFiles } from "@/shell/files/dataFiles";

export const sessionFilePath = ".quill/account/session.json";

/** The storage the auth client reads and writes its items through. */
export interface SessionStorage {
  getItem(key: string): Promise<string | null>;
  setItem(key: string, value: string): Promise<void>;
  removeItem(key: string): Promise<void>;
  /** Forgets every item, whatever the auth client managed to remove itself. */
  clear(): Promise<void>;
}

function itemsOf(text: string): Map<string, string> {
  try {
    const parsed: unknown = JSON.parse(text);
    if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return new Map();
    return new Map(Object.entries(parsed).filter((entry): entry is [string, string] => typeof entry[1] === "string"));
  } catch {
    return new Map();
  }
}

export function sessionFileStorage(files: Pick<DataFiles, "readText" | "writeText">): SessionStorage {
  // Read once; a missing or unreadable file is an empty storage.
  let loading: Promise<Map<string, string>> | null = null;
  const items = () => (loading ??= files.readText(sessionFilePath).then(itemsOf, () => new Map()));
  // Writes go one after another, each with the items as they are when it runs, so the last one wins.
  let writing: Promise<void> = Promise.resolve();
  const save = (current: Map<string, string>) => {
    const write = writing
      .catch(() => {})
      .then(() => files.writeText(sessionFilePath, JSON.stringify(Object.fromEntries(current))));
    writing = write;
    return write;
  };

  return {
    getItem: async (key) => (await items()).get(key) ?? null,
    async setItem(key, value) {
      const current = await items();
      current.set(key, value);
      await save(current);
    },
    async removeItem(key) {
      const current = await items();
      if (current.delete(key)) await save(current);
    },
    async clear() {
      const current = await items();
      current.clear();
      await save(current);
    },
  };
}
