import { createAuditLog, type AuditLog } from "./auditLog";
import type { EventRecord } from "./eventRecord";
import { dataFiles } from "@/shell/files/files";

type AppendListener = (record: EventRecord) => void;

// One set for the page's lifetime; a Set keeps registration order and holds a function once.
const appendListeners = new Set<AppendListener>();

function notifyAppendListeners(record: EventRecord): void {
  for (const listener of appendListeners) {
    try {
      listener(record);
    } catch {
      // A listener's failure must neither fail the append nor stop the other listeners.
    }
  }
}

/** The study record every screen reads and writes; appends reach the append listeners. */
export function studyRecord(): AuditLog {
  return createAuditLog(dataFiles, undefined, notifyAppendListeners);
}

/** The same record without listeners: cloud sync appends pulled events through it. */
export function plainStudyRecord(): AuditLog {
  return createAuditLog(dataFiles);
}

export function onStudyRecordAppend(listener: AppendListener): () => void {
  appendListeners.add(listener);
  return () => {
    appendListeners.delete(listener);
  };
}
