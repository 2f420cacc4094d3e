// The text a pool save sends. Every question is checked against its schema before it is written, but
// a pool is saved again and again with its questions unchanged (a draw only marks some as used). The
// client keeps, per pool, the JSON text of questions that passed their check at its last load or save:
// questions with exactly that text are written as that text, which passed, and only the pool's frame
// is checked.
import { QuestionPool, formatIssues } from "@/content/schemas";

const PoolFrame = QuestionPool.omit({ questions: true });

export interface PoolSaveText {
  /** The pool as the save command takes it, with `removeIds` when there are any. */
  poolJson: string;
  /** The questions' text as checked, for the next save or load of the pool. */
  questionsJson: string;
}

/** Throws the whole pool's check failure. */
export function poolSaveText(
  pool: QuestionPool,
  removeIds: readonly string[],
  lastQuestionsJson: string | undefined,
): PoolSaveText {
  const frame = PoolFrame.safeParse(pool);
  if (frame.success && lastQuestionsJson !== undefined && JSON.stringify(pool.questions) === lastQuestionsJson) {
    return { poolJson: joinPool(frame.data, lastQuestionsJson, removeIds), questionsJson: lastQuestionsJson };
  }
  const checked = QuestionPool.safeParse(pool);
  if (!checked.success) throw new Error(`スキーマ検証失敗: ${formatIssues(checked.error)}`);
  const questionsJson = JSON.stringify(checked.data.questions);
  return { poolJson: joinPool(checked.data, questionsJson, removeIds), questionsJson };
}

function joinPool(
  { examId, part, usedIds }: Omit<QuestionPool, "questions">,
  questionsJson: string,
  removeIds: readonly string[],
): string {
  const fields = [
    `"examId":${JSON.stringify(examId)}`,
    `"part":${JSON.stringify(part)}`,
    `"questions":${questionsJson}`,
    `"usedIds":${JSON.stringify(usedIds)}`,
  ];
  if (removeIds.length > 0) fields.push(`"removeIds":${JSON.stringify(removeIds)}`);
  return `{${fields.join(",")}}`;
}
