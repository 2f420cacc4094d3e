import type { DataFiles } from "@/shell/files/dataFiles";

export const syncFolder = ".quill/sync";

/** What this computer knows of one user's copy on the backend. */
export interface SyncState {
  version: 1;
  cursor: string | null;
  syncedIds: string[];
  lastSyncedAt: string | null;
}

export const syncStatePath = (userId: string) => `${syncFolder}/${userId}.json`;

export function freshSyncState(): SyncState {
  return { version: 1, cursor: null, syncedIds: [], lastSyncedAt: null };
}

/** The user's state as saved, or a fresh one when the file is missing or not a state of this version. */
export async function loadSyncState(files: Pick<DataFiles, "readText">, userId: string): Promise<SyncState> {
  let value: unknown;
  try {
    value = JSON.parse(await files.readText(syncStatePath(userId)));
  } catch {
    return freshSyncState();
  }
  if (typeof value !== "object" || value === null) return freshSyncState();
  const saved = value as Record<string, unknown>;
  if (saved.version !== 1 || !Array.isArray(saved.syncedIds)) return freshSyncState();
  return {
    version: 1,
    cursor: typeof saved.cursor === "string" ? saved.cursor : null,
    syncedIds: saved.syncedIds.filter((id): id is string => typeof id === "string"),
    lastSyncedAt: typeof saved.lastSyncedAt === "string" ? saved.lastSyncedAt : null,
  };
}

export async function saveSyncState(
  files: Pick<DataFiles, "writeText">,
  userId: string,
  state: SyncState,
): Promise<void> {
  const { version, cursor, syncedIds, lastSyncedAt } = state;
  await files.writeText(syncStatePath(userId), JSON.stringify({ version, cursor, syncedIds, lastSyncedAt }));
}

/** Users other than `userId` that have a state file here; an unreadable folder counts as empty. */
export async function otherSyncedUsers(files: Pick<DataFiles, "list">, userId: string): Promise<string[]> {
  let names: string[];
  try {
    names = await files.list(syncFolder);
  } catch {
    return [];
  }
  return names
    .filter((name) => name.endsWith(".json"))
    .map((name) => name.slice(0, -".json".length))
    .filter((name) => name !== userId);
}
