import type { DataFiles } from "@/shell/files/dataFiles";
import type { EventRecord } from "./eventRecord";
import { legacyEventId } from "./legacyEventId";
import { isTimeText } from "@/shell/clock/timeText";

export const STUDY_RECORD_FOLDER = ".quill/audit";

export interface AuditLog {
  /** Appends the record's line to the file of its own UTC date. */
  append(record: EventRecord): Promise<void>;
  /**
   * Every record of every day file, oldest first; damaged lines are skipped (bytes that are not
   * UTF-8 damage only their own line), a read failure rejects.
   */
  readAll(): Promise<EventRecord[]>;
}

export function createAuditLog(
  files: Pick<DataFiles, "readText" | "readTextLenient" | "appendText" | "list"> &
    Partial<Pick<DataFiles, "readTexts">>,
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
      const days = await readDays(files, folder, names);
      const records: EventRecord[] = [];
      for (const [index, name] of names.entries()) {
        const { text, damaged } = days[index];
        for (const line of text.split("\n")) {
          if (damaged && line.includes(REPLACEMENT)) {
            console.warn(`読めない記録の行を飛ばしました: ${name}`);
            continue;
          }
          const record = parseLine(line.trim(), name);
          if (record) records.push(record);
        }
      }
      // Day files are named by date and appended in time order, so the record is nearly always in
      // order already, and checking that costs far less than a sort.
      return inTimeOrder(records) ? records : records.sort(byTimeText);
    },
  };
}

const REPLACEMENT = "\uFFFD";

/**
 * Every day file in one round trip when all are UTF-8 and readable, as they nearly always are;
 * otherwise each on its own, so a damaged file is read leniently and any other failure rejects
 * with that file's own error.
 */
async function readDays(
  files: Pick<DataFiles, "readText" | "readTextLenient"> & Partial<Pick<DataFiles, "readTexts">>,
  folder: string,
  names: readonly string[],
): Promise<Array<{ text: string; damaged: boolean }>> {
  const paths = names.map((name) => `${folder}/${name}`);
  if (files.readTexts && paths.length > 0) {
    const texts = await files.readTexts(paths).catch(() => null);
    if (texts && texts.length === paths.length) return texts.map((text) => ({ text, damaged: false }));
  }
  // All reads in flight at once: each is a separate round trip to the shell.
  return Promise.all(paths.map((path) => readDay(files, path)));
}

function isNotUtf8(error: unknown): boolean {
  return typeof error === "string" && error.endsWith(": stream did not contain valid UTF-8");
}

/**
 * A day file that is not valid UTF-8 (a stray byte from a crash or a disk fault) is read again
 * leniently; its lines holding U+FFFD are the damaged ones. Any other failure rejects.
 */
async function readDay(
  files: Pick<DataFiles, "readText" | "readTextLenient">,
  path: string,
): Promise<{ text: string; damaged: boolean }> {
  try {
    return { text: await files.readText(path), damaged: false };
  } catch (error) {
    if (!isNotUtf8(error)) throw error;
    return { text: await files.readTextLenient(path), damaged: true };
  }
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

function inTimeOrder(records: readonly EventRecord[]): boolean {
  for (let at = 1; at < records.length; at += 1) if (byTimeText(records[at - 1], records[at]) > 0) return false;
  return true;
}
