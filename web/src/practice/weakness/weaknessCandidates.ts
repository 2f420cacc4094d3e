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
  const all: Candidate[] = [];
  if (sources.desktop)
    for (const part of [5, 6, 7]) {
      const reading = await sources.pools.read(EXAM_ID, part);
      if (reading.ok) all.push(...reading.pool.questions);
    }
  for (const part of [1, 2, 3, 4]) all.push(...(await sources.bankListening(part)));
  all.push(...(await (sources.builtIn ?? listeningContent)()));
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
