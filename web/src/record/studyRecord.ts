import { byTimeText, createAuditLog, type AuditLog } from "./auditLog";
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

const dayFiles = createAuditLog(dataFiles);

// The record is read from the day files once and then kept current by every append this page makes,
// with or without listeners, so moving between screens never reads it again. Null until a read
// succeeds; a failed read keeps nothing.
let kept: EventRecord[] | null = null;
let reading: Promise<EventRecord[]> | null = null;
// Appends that land while the read is under way: the read may or may not have seen them.
let appendedDuringRead: EventRecord[] = [];
// Bumped by forgetStudyRecord, so a read begun before it never fills the record kept after it.
let generation = 0;

/** Where a fresh read would place the record: after every record with the same or an earlier ts. */
function insertInOrder(events: EventRecord[], record: EventRecord): void {
  let index = events.length;
  while (index > 0 && byTimeText(events[index - 1], record) > 0) index -= 1;
  events.splice(index, 0, record);
}

function keepAppended(record: EventRecord): void {
  if (reading) appendedDuringRead.push(record);
  else if (kept) insertInOrder(kept, record);
}

function readKept(): Promise<EventRecord[]> {
  if (kept) return Promise.resolve(kept.slice());
  if (!reading) {
    const started = generation;
    appendedDuringRead = [];
    const settle = () => {
      if (started !== generation) return [];
      reading = null;
      const late = appendedDuringRead;
      appendedDuringRead = [];
      return late;
    };
    reading = dayFiles.readAll().then(
      (events) => {
        const current = started === generation;
        const late = settle();
        if (late.length > 0) {
          const read = new Set(events.map((record) => record.id));
          for (const record of late) if (!read.has(record.id)) insertInOrder(events, record);
        }
        if (current) kept = events;
        return events;
      },
      (failure: unknown) => {
        settle();
        throw failure;
      },
    );
  }
  return reading.then((events) => events.slice());
}

function keptRecord(afterAppend: (record: EventRecord) => void): AuditLog {
  const log = createAuditLog(dataFiles, undefined, (record) => {
    keepAppended(record);
    afterAppend(record);
  });
  return { append: log.append, readAll: readKept };
}

/** The study record every screen reads and writes; appends reach the append listeners. */
export function studyRecord(): AuditLog {
  return keptRecord(notifyAppendListeners);
}

/** The same record without listeners: cloud sync appends pulled events through it. */
export function plainStudyRecord(): AuditLog {
  return keptRecord(() => {});
}

/** Drops the kept record, so the next read goes to the day files again. */
export function forgetStudyRecord(): void {
  generation += 1;
  kept = null;
  reading = null;
  appendedDuringRead = [];
}

export function onStudyRecordAppend(listener: AppendListener): () => void {
  appendListeners.add(listener);
  return () => {
    appendListeners.delete(listener);
  };
}
