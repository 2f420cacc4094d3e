// The text a pool save sends. Every question is checked against its schema before it is written, but
// a pool is saved again and again with its questions unchanged (a draw only marks some as used). The
// client keeps, per pool, the questions that passed their check at its last load or save, as a copy
// of its own and as JSON text: questions holding the same data as that copy are written as that text,
// which passed, and only the pool's frame is checked. The save command takes the pool as a string
// argument, so the call's own JSON text holds the pool's text escaped once more; the questions' share
// of that is kept too, as the UTF-8 bytes the call travels in, and written again only when the
// questions change.
import { QuestionPool, formatIssues, type ReadingQuestion } from "@/content/schemas";
import { sameData } from "./sameData";

const PoolFrame = QuestionPool.omit({ questions: true });

/**
 * Questions that passed their check: a copy no caller holds, their JSON text, and the UTF-8 bytes of
 * that text escaped inside a JSON string.
 */
export interface CheckedQuestions {
  copy: readonly ReadingQuestion[];
  json: string;
  escaped?: Uint8Array;
}

export interface PoolSaveText {
  /** The pool as the save command takes it, with `removeIds` when there are any. */
  poolJson: string;
  /** The save's arguments, `{ poolJson }`, as the UTF-8 bytes of their JSON text. */
  argsJson: Uint8Array;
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
  if (frame.success && last !== undefined && sameData(pool.questions, last.copy)) {
    return joinPool(frame.data, { ...last, escaped: last.escaped ?? escapedBytes(last.json) }, removeIds);
  }
  // The check's output is built afresh, so the caller holds none of it and it can serve as the copy.
  const checked = QuestionPool.safeParse(pool);
  if (!checked.success) throw new Error(`スキーマ検証失敗: ${formatIssues(checked.error)}`);
  const copy = checked.data.questions;
  const json = JSON.stringify(copy);
  return joinPool(checked.data, { copy, json, escaped: escapedBytes(json) }, removeIds);
}

const encoder = new TextEncoder();

/** The text as it stands inside a JSON string, without the quotes. */
function escapedText(text: string): string {
  return JSON.stringify(text).slice(1, -1);
}

function escapedBytes(text: string): Uint8Array {
  return encoder.encode(escapedText(text));
}

function joinBytes(parts: readonly Uint8Array[]): Uint8Array {
  const joined = new Uint8Array(parts.reduce((size, part) => size + part.length, 0));
  let at = 0;
  for (const part of parts) {
    joined.set(part, at);
    at += part.length;
  }
  return joined;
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
  // The three pieces meet at plain ASCII characters, so escaping and encoding them one by one gives
  // what escaping and encoding them joined would (only a surrogate pair split across a joint could differ).
  return {
    poolJson: head + questions.json + tail,
    argsJson: joinBytes([
      encoder.encode(`{"poolJson":"${escapedText(head)}`),
      questions.escaped,
      encoder.encode(`${escapedText(tail)}"}`),
    ]),
    checked: questions,
  };
}
