import type { DataFiles } from "@/shell/files/dataFiles";
import type { EventRecord } from "./eventRecord";
import { legacyEventId } from "./legacyEventId";
import { isTimeText } from "@/shell/clock/timeText";

export const STUDY_RECORD_FOLDER = ".quill/audit";

export interface AuditLog {
  /** Appends the record's line to the file of its own UTC date. */
  append(record: EventRecord): Promise<void>;
  /** Every record of every day file, oldest first; damaged lines are skipped, a read failure rejects. */
  readAll(): Promise<EventRecord[]>;
}

export function createAuditLog(
  files: Pick<DataFiles, "readText" | "appendText" | "list">,
  folder = STUDY_RECORD_FOLDER,
  afterAppend: (record: EventRecord) => void = () => {},
): AuditLog {
  return {
    async append(record) {
      // The ts names the day file: anything else would create a stray file no reader expects.
      if (!isTimeText(record.ts)) {
        throw `append refused: ts is not a time text: ${JSON.stringify(record.ts)}`;
      }
      await files.appendText(`${folder}/${record.ts.slice(0, 10)}.jsonl`, `${JSON.stringify(record)}\n`);
      afterAppend(record);
    },
    async readAll() {
      const names = (await files.list(folder)).filter((name) => name.endsWith(".jsonl")).sort();
      // All reads in flight at once: each is a separate round trip to the shell.
      const texts = await Promise.all(names.map((name) => files.readText(`${folder}/${name}`)));
      const records: EventRecord[] = [];
      for (const [index, name] of names.entries()) {
        for (const line of texts[index].split("\n")) {
          const record = parseLine(line.trim(), name);
          if (record) records.push(record);
        }
      }
      return records.sort(byTimeText);
    },
  };
}

function parseLine(line: string, fileName: string): EventRecord | null {
  if (line === "") return null;
  let value: unknown;
  try {
    value = JSON.parse(line);
  } catch {
    value = null;
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    console.warn(`読めない記録の行を飛ばしました: ${fileName}`);
    return null;
  }
  const record = value as EventRecord;
  if (!record.id) record.id = legacyEventId(record);
  return record;
}

export function byTimeText(a: EventRecord, b: EventRecord): number {
  const left = String(a.ts);
  const right = String(b.ts);
  return left < right ? -1 : left > right ? 1 : 0;
}
