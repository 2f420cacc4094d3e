// The daily ten questions: one set per Japan day, fetched afresh on each opening, with the last set
// kept as a cache for when the service cannot be reached.
import { ListeningQuestion, ReadingQuestion } from "@/content/schemas";
import { StudyTestGraded } from "@/record/catalogue";
import type { EventRecord } from "@/record/eventRecord";
import type { DataFiles } from "@/shell/files/dataFiles";
import { listeningFromItem, readingFromItem } from "./bankItems";
import { SignInRequiredError, type FetchDailySet } from "./serviceClient";

export type DailyItem =
  { kind: "listening"; question: ListeningQuestion } | { kind: "reading"; question: ReadingQuestion };

export interface DailySet {
  date: string;
  items: DailyItem[];
  lang: string;
  band: number | null;
  provisional: boolean;
}

export const dailyCachePath = ".quill/daily/latest.json";

const JAPAN_OFFSET_MS = 540 * 60_000;

/** The calendar day in Japan (UTC+9) at the given time, as YYYY-MM-DD. */
export function japanDate(ms: number): string {
  return new Date(ms + JAPAN_OFFSET_MS).toISOString().slice(0, 10);
}

export const dailyTestId = (date: string) => `daily-${date}`;

export function gradedOn(events: readonly EventRecord[], date: string): boolean {
  const testId = dailyTestId(date);
  return StudyTestGraded.read(events).some(({ payload }) => payload.testId === testId);
}

function itemPart(item: unknown): number {
  const fields = (typeof item === "object" && item !== null ? item : {}) as Record<string, unknown>;
  if (typeof fields.part === "number") return fields.part;
  const question = fields.question as Record<string, unknown> | undefined;
  return typeof question?.part === "number" ? question.part : 0;
}

export function dailyItems(items: readonly unknown[]): DailyItem[] {
  return items.flatMap((item): DailyItem[] => {
    const part = itemPart(item);
    if (part >= 1 && part <= 4) {
      const question = listeningFromItem(item);
      return question ? [{ kind: "listening", question }] : [];
    }
    const question = readingFromItem(item);
    return question ? [{ kind: "reading", question }] : [];
  });
}

function cachedItem(item: unknown): DailyItem[] {
  const entry = (typeof item === "object" && item !== null ? item : {}) as { kind?: unknown; question?: unknown };
  if (entry.kind === "listening") {
    const parsed = ListeningQuestion.safeParse(entry.question);
    return parsed.success ? [{ kind: "listening", question: parsed.data }] : [];
  }
  const parsed = ReadingQuestion.safeParse(entry.question);
  return entry.kind === "reading" && parsed.success ? [{ kind: "reading", question: parsed.data }] : [];
}

// The cache counts only with a text date and an array of items; its items are checked again.
async function readCache(files: DataFiles): Promise<DailySet | null> {
  let value: Record<string, unknown>;
  try {
    value = JSON.parse(await files.readText(dailyCachePath)) as Record<string, unknown>;
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null) return null;
  if (typeof value.date !== "string" || !Array.isArray(value.items)) return null;
  return {
    date: value.date,
    items: value.items.flatMap(cachedItem),
    lang: typeof value.lang === "string" ? value.lang : "ja",
    band: typeof value.band === "number" ? value.band : null,
    provisional: value.provisional === true,
  };
}

export interface DailyParts {
  files: DataFiles;
  fetchDaily: FetchDailySet;
  readEvents(): Promise<EventRecord[]>;
  now(): number;
  locale: string;
  /** The learner's band from the study record, when it tells one. */
  knownBand(events: readonly EventRecord[]): number | null;
  /** The exam's first band, the starting guess before anything is known. */
  starterBand: number | null;
}

export async function loadDailySet(parts: DailyParts): Promise<DailySet> {
  const events = await parts.readEvents().catch(() => [] as EventRecord[]);
  const today = japanDate(parts.now());
  const graded = gradedOn(events, today);
  const cached = await readCache(parts.files);
  const todays = cached?.date === today ? cached : null;

  let band: number | null;
  let provisional: boolean;
  const known = parts.knownBand(events);
  if (todays && ((todays.band !== null && !todays.provisional) || graded)) {
    ({ band, provisional } = todays);
  } else if (known !== null) {
    [band, provisional] = [known, false];
  } else if (parts.starterBand !== null) {
    [band, provisional] = [parts.starterBand, true];
  } else {
    [band, provisional] = [null, false];
  }

  const locale = parts.locale || "ja";
  try {
    const answer = await parts.fetchDaily(band);
    const set: DailySet = { date: answer.date, items: dailyItems(answer.items), lang: locale, band, provisional };
    await parts.files.writeText(dailyCachePath, JSON.stringify(set)).catch(() => {});
    return set;
  } catch (failure) {
    if (failure instanceof SignInRequiredError) throw failure;
    if (todays && todays.lang === locale) return todays;
    throw failure;
  }
}
