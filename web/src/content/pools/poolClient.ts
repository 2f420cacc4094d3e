import { z } from "zod";
import { IpcBridge, type Invoke } from "@/shell/ipc/bridge";
import { QuestionPool, ReadingQuestion, formatIssues } from "@/content/schemas";
import { parseJsonReply } from "./jsonReply";
import { poolKey } from "./keyedQueue";
import { poolSaveText, poolTextAround, type CheckedQuestions } from "./poolSaveText";
import { sameData } from "./sameData";

export interface PoolReading {
  pool: QuestionPool;
  /** False when the stored pool could not be read at all; such a pool must not be saved back. */
  ok: boolean;
}

export interface PoolClient {
  /** The stored pool; a stored question that fails its check is left out, and a failed read gives the empty pool. */
  load(examId: string, part: number): Promise<QuestionPool>;
  /** Like `load`, and says whether the read succeeded, for callers that write the pool back. */
  read(examId: string, part: number): Promise<PoolReading>;
  /** Checks every question first; rejects with the check's or the command's error text. */
  save(pool: QuestionPool, options?: { removeIds?: readonly string[] }): Promise<void>;
}

export const emptyPool = (examId: string, part: number): QuestionPool => ({ examId, part, questions: [], usedIds: [] });

// The pool's frame is checked as a whole; its questions one by one, so one bad row never empties a pool.
const StoredPool = QuestionPool.extend({ questions: z.array(z.unknown()) });

/**
 * The questions that pass their check, each one that fails left out with a warning. A question the
 * check gives back unchanged is kept as parsed, so the pool keeps the stored text of its questions.
 * `copy` is the check's own output for each; where every question came back unchanged, the caller
 * holds none of it, and it can be kept as the pool's copy.
 */
function checkEach(
  stored: readonly unknown[],
  examId: string,
  part: number,
): { questions: ReadingQuestion[]; copy: ReadingQuestion[] } {
  const questions: ReadingQuestion[] = [];
  const copy: ReadingQuestion[] = [];
  for (const question of stored) {
    const checked = ReadingQuestion.safeParse(question);
    if (checked.success) {
      questions.push(sameData(question, checked.data) ? (question as ReadingQuestion) : checked.data);
      copy.push(checked.data);
    } else
      console.warn(
        `問題プール ${examId} Part ${part} の問題を読み飛ばしました: ${formatIssues(checked.error)}`,
        question,
      );
  }
  return { questions, copy };
}

/**
 * Whether the answer is, to the character, the stored pool's frame around `questionsJson`: its
 * questions are then exactly what parsing that text gives, and writing them again gives that text.
 */
function holdsQuestionsText(answer: string, stored: z.infer<typeof StoredPool>, questionsJson: string): boolean {
  const { head, tail } = poolTextAround(stored);
  return (
    answer.length === head.length + questionsJson.length + tail.length &&
    answer.startsWith(head) &&
    answer.endsWith(tail) &&
    answer.slice(head.length, answer.length - tail.length) === questionsJson
  );
}

export function createPoolClient(invoke: Invoke): PoolClient {
  // Per pool, the questions that passed their check unchanged at its last load or save: a pool whose
  // questions still hold their data, or whose stored text is still theirs, is not checked again
  // question by question.
  const checkedQuestions = new Map<string, CheckedQuestions>();

  async function read(examId: string, part: number): Promise<PoolReading> {
    let answer: string;
    let stored: z.infer<typeof StoredPool>;
    try {
      answer = String(await invoke("quill_pool_load", { examId, part }));
      stored = parseJsonReply(StoredPool, answer);
    } catch (error) {
      console.error(`問題プール ${examId} Part ${part} を読み込めませんでした`, error);
      return { pool: emptyPool(examId, part), ok: false };
    }
    // Questions whose text is the text of questions that passed their check pass again, unchanged.
    // The answer's own text is compared first, which spares writing the questions out again.
    const key = poolKey(examId, part);
    const checked = checkedQuestions.get(key);
    let questions = stored.questions as ReadingQuestion[];
    if (checked === undefined || !holdsQuestionsText(answer, stored, checked.json)) {
      const storedText = JSON.stringify(stored.questions);
      if (storedText !== checked?.json) {
        const each = checkEach(stored.questions, examId, part);
        questions = each.questions;
        const unchanged = questions.every((question, index) => question === stored.questions[index]);
        if (unchanged && questions.length === stored.questions.length)
          checkedQuestions.set(key, { copy: each.copy, json: storedText });
      }
    }
    const held = new Set(questions.map((question) => question.id));
    return { pool: { ...stored, questions, usedIds: stored.usedIds.filter((id) => held.has(id)) }, ok: true };
  }

  return {
    read,
    load: async (examId, part) => (await read(examId, part)).pool,
    async save(pool, options) {
      const key = poolKey(pool.examId, pool.part);
      const { poolJson, argsJson, checked } = poolSaveText(pool, options?.removeIds ?? [], checkedQuestions.get(key));
      checkedQuestions.set(key, checked);
      await invoke("quill_pool_save", { poolJson }, argsJson);
    },
  };
}

export const poolClient = createPoolClient((command, args, argsJson) => IpcBridge.invoke(command, args, argsJson));
