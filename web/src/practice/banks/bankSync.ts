// The downloaded banks are kept current part by part: reading questions merged into the question
// pools, listening questions in the bank file. A cursor carries each part on from where it stopped.
import type { ListeningQuestion, ReadingQuestion } from "@/content/schemas";
import { poolKey, removeQuestions, runExclusive, upsertQuestions, type PoolClient } from "@/content/pools";
import { StudyOrbContentPruned, StudyOrbContentSynced } from "@/record/catalogue";
import type { EventRecord } from "@/record/eventRecord";
import { checkedListening, listeningFromItem, readingFromItem } from "./bankItems";
import { BANK_FORMAT, emptyBank, type BankStore, type ContentBank } from "./bankStore";
import { BankAccessError, type FetchBankPage } from "./serviceClient";

export const BANK_PARTS = [5, 6, 7, 1, 2, 3, 4] as const;
export const MAX_PAGES_PER_RUN = 20;
export const SYNC_INTERVAL_MS = 600_000;

const isReadingPart = (part: number) => part >= 5;

export interface BankContext {
  examId: string;
  locale: string;
  fetchPage: FetchBankPage;
  banks: BankStore;
  pools: PoolClient;
  append(record: EventRecord): Promise<void>;
}

export interface PartSync {
  part: number;
  added: number;
  total: number;
}

// A pool that could not be read is never written back: that save would clear its marks of use.
async function withPool(
  context: BankContext,
  part: number,
  change: (pool: Awaited<ReturnType<PoolClient["load"]>>) => Promise<void>,
) {
  await runExclusive(poolKey(context.examId, part), async () => {
    const reading = await context.pools.read(context.examId, part);
    if (!reading.ok) throw new Error(`question pool of part ${part} could not be read`);
    await change(reading.pool);
  });
}

async function syncPart(context: BankContext, part: number): Promise<PartSync> {
  const stored = await context.banks.load(context.examId, part);
  const oldFormat = stored.format ?? 1;
  const restart = oldFormat < BANK_FORMAT && (stored.ids.length > 0 || stored.cursor !== null);
  let cursor = restart ? null : stored.cursor;
  const ids = [...stored.ids];
  const held = new Set(ids);
  const listening = [...stored.listening];
  let added = 0;

  for (let page = 0; page < MAX_PAGES_PER_RUN; page += 1) {
    const answer = await context.fetchPage(part, cursor);
    const received: Array<ReadingQuestion | ListeningQuestion> = [];
    if (isReadingPart(part)) {
      const questions = answer.items.flatMap((item) => readingFromItem(item) ?? []);
      if (questions.length > 0)
        await withPool(context, part, (pool) => context.pools.save(upsertQuestions(pool, questions).pool));
      received.push(...questions);
    } else {
      for (const question of answer.items.flatMap((item) => listeningFromItem(item) ?? [])) {
        const at = listening.findIndex((element) => (element as { id?: unknown })?.id === question.id);
        if (at >= 0) listening[at] = question;
        else listening.push(question);
        received.push(question);
      }
    }
    for (const { id } of received) {
      if (held.has(id)) continue;
      held.add(id);
      ids.push(id);
      added += 1;
    }
    cursor = answer.cursor;
    const finished = answer.next === null || answer.cursor === null;
    const bank: ContentBank = {
      part,
      cursor,
      ids,
      listening,
      lang: context.locale || "ja",
      format: restart && !finished ? oldFormat : BANK_FORMAT,
    };
    await context.banks.save(context.examId, bank);
    if (finished) break;
  }
  return { part, added, total: ids.length };
}

/** Every part in turn; a page error ends the run, keeping what was saved before it. */
export async function syncBanks(context: BankContext): Promise<PartSync[]> {
  const results: PartSync[] = [];
  for (const part of BANK_PARTS) {
    const result = await syncPart(context, part);
    results.push(result);
    if (result.added > 0) void context.append(StudyOrbContentSynced.create({ ...result })).catch(() => {});
  }
  return results;
}

/** Empties every bank and takes its reading questions out of the pool database; the number removed. */
export async function pruneBanks(context: BankContext): Promise<number> {
  let removed = 0;
  const parts: number[] = [];
  for (const part of BANK_PARTS) {
    const bank = await context.banks.load(context.examId, part);
    if (bank.ids.length === 0) continue;
    if (isReadingPart(part)) {
      const ids = new Set(bank.ids);
      await withPool(context, part, (pool) => context.pools.save(removeQuestions(pool, ids), { removeIds: bank.ids }));
    }
    removed += bank.ids.length;
    parts.push(part);
    await context.banks.save(context.examId, emptyBank(part));
  }
  if (removed > 0) void context.append(StudyOrbContentPruned.create({ parts, removed })).catch(() => {});
  return removed;
}

export async function bankLanguageDiffers(context: BankContext): Promise<boolean> {
  const locale = context.locale || "ja";
  for (const part of BANK_PARTS) {
    const bank = await context.banks.load(context.examId, part);
    if (bank.ids.length > 0 && (bank.lang ?? "ja") !== locale) return true;
  }
  return false;
}

export async function bankCounts(context: BankContext): Promise<Record<number, number>> {
  const counts: Record<number, number> = {};
  for (const part of BANK_PARTS) counts[part] = (await context.banks.load(context.examId, part)).ids.length;
  return counts;
}

export interface BankSyncParts {
  /** Inside the desktop shell or its test hooks; elsewhere there is nowhere to keep a bank. */
  available(): boolean;
  context(): BankContext;
  setStatus(status: { syncing: boolean; counts?: Record<number, number> }): void;
  now(): number;
  warn(message: string, failure: unknown): void;
}

/** The guarded run: one at a time, at most every ten minutes unless forced or the language changed. */
export function createBankSync(parts: BankSyncParts) {
  let running = false;
  let lastSuccess = 0;

  return async function runBankSync(force = false): Promise<void> {
    if (!parts.available() || running) return;
    running = true;
    try {
      const context = parts.context();
      const pruned = (await bankLanguageDiffers(context)) && (await pruneBanks(context)) >= 0;
      if (!force && !pruned && parts.now() - lastSuccess < SYNC_INTERVAL_MS) return;
      parts.setStatus({ syncing: true });
      try {
        await syncBanks(context);
        lastSuccess = parts.now();
      } catch (failure) {
        if (!(failure instanceof BankAccessError)) parts.warn("問題バンクの同期に失敗しました", failure);
      }
      parts.setStatus({ syncing: false, counts: await bankCounts(context) });
    } catch (failure) {
      parts.warn("問題バンクの同期に失敗しました", failure);
      parts.setStatus({ syncing: false });
    } finally {
      running = false;
    }
  };
}

/** The part's downloaded listening questions that pass their schema; none when the bank cannot be read. */
export async function storedListening(banks: BankStore, examId: string, part: number): Promise<ListeningQuestion[]> {
  try {
    return checkedListening((await banks.load(examId, part)).listening);
  } catch {
    return [];
  }
}
