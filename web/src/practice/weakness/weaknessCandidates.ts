import { listeningContent } from "@/content";
import type { PoolClient } from "@/content/pools";
import type { ListeningQuestion, ReadingQuestion } from "@/content/schemas";
import { EXAM_ID } from "@/practice/practiceServices";

export type Candidate = ReadingQuestion | ListeningQuestion;

/**
 * The questions a weakness drill may use: the stored pools of parts 5 to 7 (inside the desktop
 * shell), the downloaded listening questions, then the built-in ones; only those with a skill, each
 * id once, the first occurrence winning.
 */
export async function weaknessCandidates(sources: {
  desktop: boolean;
  pools: PoolClient;
  bankListening(part: number): Promise<ListeningQuestion[]>;
  builtIn?: () => ListeningQuestion[] | Promise<ListeningQuestion[]>;
}): Promise<Candidate[]> {
  // Asked all at once, gathered in the order that decides which copy of an id wins.
  const [pools, banks, builtIn] = await Promise.all([
    Promise.all((sources.desktop ? [5, 6, 7] : []).map((part) => sources.pools.read(EXAM_ID, part))),
    Promise.all([1, 2, 3, 4].map((part) => sources.bankListening(part))),
    (sources.builtIn ?? listeningContent)(),
  ]);
  const all: Candidate[] = [
    ...pools.flatMap((reading) => (reading.ok ? reading.pool.questions : [])),
    ...banks.flat(),
    ...builtIn,
  ];
  const seen = new Set<string>();
  return all.filter((question) => {
    if (!question.skill || seen.has(question.id)) return false;
    seen.add(question.id);
    return true;
  });
}

/** The part shared by every item, else 0. */
export function commonPart(items: readonly { part: number }[]): number {
  const parts = new Set(items.map((item) => item.part));
  return parts.size === 1 ? items[0].part : 0;
}
