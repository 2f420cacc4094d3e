import type { QuestionPool, ReadingQuestion } from "@/content/schemas";

/** Appends the questions whose id the pool does not hold yet, in the given order; stored ones stay untouched. */
export function mergeQuestions(
  pool: QuestionPool,
  questions: readonly ReadingQuestion[],
): { pool: QuestionPool; added: number } {
  const held = new Set(pool.questions.map((question) => question.id));
  const fresh: ReadingQuestion[] = [];
  for (const question of questions) {
    if (held.has(question.id)) continue;
    held.add(question.id);
    fresh.push(question);
  }
  return { pool: { ...pool, questions: [...pool.questions, ...fresh] }, added: fresh.length };
}
