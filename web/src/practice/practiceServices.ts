// What the practice screens need from outside: the downloaded banks, the daily set and the bank run,
// built once over the account's token, the data files and the question pools.
import type { ListeningQuestion } from "@/content/schemas";
import type { PoolClient } from "@/content/pools";
import type { EventRecord } from "@/record/eventRecord";
import type { DataFiles } from "@/shell/files/dataFiles";
import {
  createBankPageFetcher,
  createBankStore,
  createBankSync,
  createDailyFetcher,
  japanDate,
  loadDailySet,
  storedListening,
  type DailySet,
} from "./banks";

export const EXAM_ID = "toeic-lr";

export interface PracticeServices {
  /** The part's downloaded listening questions; none outside the desktop shell or when unreadable. */
  bankListening(part: number): Promise<ListeningQuestion[]>;
  loadDailySet(): Promise<DailySet>;
  runBankSync(force?: boolean): Promise<void>;
}

export interface PracticeParts {
  baseUrl: string;
  getAccessToken(): Promise<string | null>;
  fetch: typeof fetch;
  files: DataFiles;
  pools: PoolClient;
  locale(): string;
  now(): number;
  available(): boolean;
  readEvents(): Promise<EventRecord[]>;
  append(record: EventRecord): Promise<void>;
  knownBand(events: readonly EventRecord[]): number | null;
  starterBand: number | null;
  setStatus(status: { syncing: boolean; counts?: Record<number, number> }): void;
}

export function createPracticeServices(parts: PracticeParts): PracticeServices {
  const access = {
    baseUrl: parts.baseUrl,
    locale: parts.locale,
    getAccessToken: parts.getAccessToken,
    fetch: parts.fetch,
  };
  const banks = createBankStore(parts.files);
  const fetchPage = createBankPageFetcher(access);
  const fetchDaily = createDailyFetcher(access, () => japanDate(parts.now()));
  const runBankSync = createBankSync({
    available: parts.available,
    context: () => ({
      examId: EXAM_ID,
      locale: parts.locale(),
      fetchPage,
      banks,
      pools: parts.pools,
      append: parts.append,
    }),
    setStatus: parts.setStatus,
    now: parts.now,
    warn: (message, failure) => console.warn(message, failure),
  });
  return {
    bankListening: async (part) => (parts.available() ? storedListening(banks, EXAM_ID, part) : []),
    loadDailySet: () =>
      loadDailySet({
        files: parts.files,
        fetchDaily,
        readEvents: parts.readEvents,
        now: parts.now,
        locale: parts.locale(),
        knownBand: parts.knownBand,
        starterBand: parts.starterBand,
      }),
    runBankSync,
  };
}
