// The text a pool save sends. Every question is checked against its schema before it is written, but
// a pool is saved again and again with its questions unchanged (a draw only marks some as used). The
// client keeps, per pool, the JSON text of questions that passed their check at its last load or save:
// questions with exactly that text are written as that text, which passed, and only the pool's frame
// is checked. The save command takes the pool as a string argument, so the call's own JSON text holds
// the pool's text escaped once more; the questions' share of that is kept too and written again only
// when the questions change.
import { QuestionPool, formatIssues } from "@/content/schemas";

const PoolFrame = QuestionPool.omit({ questions: true });

/** The JSON text of questions that passed their check, and that text escaped inside a JSON string. */
export interface CheckedQuestions {
  json: string;
  escaped?: string;
}

export interface PoolSaveText {
  /** The pool as the save command takes it, with `removeIds` when there are any. */
  poolJson: string;
  /** The save's arguments, `{ poolJson }`, as JSON text. */
  argsJson: string;
  /** The questions as checked, for the next save or load of the pool. */
  checked: Required<CheckedQuestions>;
}

/** Throws the whole pool's check failure. */
export function poolSaveText(
  pool: QuestionPool,
  removeIds: readonly string[],
  last: CheckedQuestions | undefined,
): PoolSaveText {
  const frame = PoolFrame.safeParse(pool);
  if (frame.success && last !== undefined && JSON.stringify(pool.questions) === last.json) {
    return joinPool(frame.data, { json: last.json, escaped: last.escaped ?? escapedText(last.json) }, removeIds);
  }
  const checked = QuestionPool.safeParse(pool);
  if (!checked.success) throw new Error(`スキーマ検証失敗: ${formatIssues(checked.error)}`);
  const json = JSON.stringify(checked.data.questions);
  return joinPool(checked.data, { json, escaped: escapedText(json) }, removeIds);
}

/** The text as it stands inside a JSON string, without the quotes. */
function escapedText(text: string): string {
  return JSON.stringify(text).slice(1, -1);
}

/** A pool's JSON text, as both the save command and the load command write it, either side of its questions' text. */
export function poolTextAround(
  { examId, part, usedIds }: Omit<QuestionPool, "questions">,
  removeIds: readonly string[] = [],
): { head: string; tail: string } {
  const removing = removeIds.length > 0 ? `,"removeIds":${JSON.stringify(removeIds)}` : "";
  return {
    head: `{"examId":${JSON.stringify(examId)},"part":${JSON.stringify(part)},"questions":`,
    tail: `,"usedIds":${JSON.stringify(usedIds)}${removing}}`,
  };
}

function joinPool(
  frame: Omit<QuestionPool, "questions">,
  questions: Required<CheckedQuestions>,
  removeIds: readonly string[],
): PoolSaveText {
  const { head, tail } = poolTextAround(frame, removeIds);
  // The three pieces meet at plain ASCII characters, so escaping them one by one gives what escaping
  // them joined would (only a surrogate pair split across a joint could differ).
  return {
    poolJson: head + questions.json + tail,
    argsJson: `{"poolJson":"${escapedText(head)}${questions.escaped}${escapedText(tail)}"}`,
    checked: questions,
  };
}
