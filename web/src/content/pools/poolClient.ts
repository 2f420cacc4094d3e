import { z } from "zod";
import { IpcBridge, type Invoke } from "@/shell/ipc/bridge";
import { QuestionPool, ReadingQuestion, formatIssues } from "@/content/schemas";
import { parseJsonReply } from "./jsonReply";
import { poolKey } from "./keyedQueue";
import { poolSaveText } from "./poolSaveText";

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

export function createPoolClient(invoke: Invoke): PoolClient {
  // Per pool, the text of the questions its last save checked.
  const checkedQuestions = new Map<string, string>();

  async function read(examId: string, part: number): Promise<PoolReading> {
    let stored: z.infer<typeof StoredPool>;
    try {
      stored = parseJsonReply(StoredPool, String(await invoke("quill_pool_load", { examId, part })));
    } catch (error) {
      console.error(`問題プール ${examId} Part ${part} を読み込めませんでした`, error);
      return { pool: emptyPool(examId, part), ok: false };
    }
    const questions: ReadingQuestion[] = [];
    for (const question of stored.questions) {
      const checked = ReadingQuestion.safeParse(question);
      if (checked.success) questions.push(checked.data);
      else
        console.warn(
          `問題プール ${examId} Part ${part} の問題を読み飛ばしました: ${formatIssues(checked.error)}`,
          question,
        );
    }
    const held = new Set(questions.map((question) => question.id));
    return { pool: { ...stored, questions, usedIds: stored.usedIds.filter((id) => held.has(id)) }, ok: true };
  }

  return {
    read,
    load: async (examId, part) => (await read(examId, part)).pool,
    async save(pool, options) {
      const key = poolKey(pool.examId, pool.part);
      const { poolJson, questionsJson } = poolSaveText(pool, options?.removeIds ?? [], checkedQuestions.get(key));
      checkedQuestions.set(key, questionsJson);
      await invoke("quill_pool_save", { poolJson });
    },
  };
}

export const poolClient = createPoolClient((command, args) => IpcBridge.invoke(command, args));
