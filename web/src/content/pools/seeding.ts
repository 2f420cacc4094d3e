// The built-in reading questions are put into the pool database on start-up and after a change of
// language, so that practice draws from one store and the stored explanations follow the language.
// Each part is one task of its pool's queue, so a draw running at the same time is never undone.
import { readingContent } from "@/content/accessors";
import { builtInReadingKeys } from "@/content/tables";
import type { Locale } from "@/i18n/locale";
import type { ReadingQuestion } from "@/content/schemas";
import { poolKey, runExclusive } from "./keyedQueue";
import type { PoolClient } from "./poolClient";

const FOLLOWED = ["explanation", "difficulty", "skill"] as const;

function followBuiltIn(stored: ReadingQuestion, builtIn: ReadingQuestion | undefined): ReadingQuestion {
  if (!builtIn) return stored;
  let merged = stored;
  for (const field of FOLLOWED) {
    if (builtIn[field] !== undefined && builtIn[field] !== stored[field])
      merged = { ...merged, [field]: builtIn[field] };
  }
  return merged;
}

// Every pool's turn in its queue is taken at once, before the tables are read, so a draw asked for
// meanwhile waits for the seeding instead of finding an empty pool.
export async function seedBuiltInPools(client: PoolClient, locale?: Locale): Promise<void> {
  const content = readingContent(locale);
  const seeded = builtInReadingKeys.map(({ examId, part }) =>
    runExclusive(poolKey(examId, part), async () => {
      const builtIn = (await content).find((pool) => pool.examId === examId && pool.part === part);
      if (!builtIn) return;
      const reading = await client.read(builtIn.examId, builtIn.part);
      if (!reading.ok) return;
      const stored = reading.pool;
      if (stored.questions.length === 0) {
        await client.save({ ...stored, examId: builtIn.examId, part: builtIn.part, questions: builtIn.questions });
        return;
      }
      const byId = new Map(builtIn.questions.map((question) => [question.id, question]));
      const questions = stored.questions.map((question) => followBuiltIn(question, byId.get(question.id)));
      if (questions.some((question, i) => question !== stored.questions[i]))
        await client.save({ ...stored, questions });
    }),
  );
  await Promise.all(seeded);
}
