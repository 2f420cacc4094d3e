import { IpcBridge, type Invoke } from "@/shell/ipc/bridge";
import { QuestionPool } from "@/content/schemas";

export interface PoolClient {
  /** The stored pool; a failed command or a pool that fails its check gives the empty pool. */
  load(examId: string, part: number): Promise<QuestionPool>;
  /** Rejects with the command's error text. */
  save(pool: QuestionPool): Promise<void>;
}

export const emptyPool = (examId: string, part: number): QuestionPool => ({ examId, part, questions: [], usedIds: [] });

export function createPoolClient(invoke: Invoke): PoolClient {
  return {
    async load(examId, part) {
      try {
        const parsed = QuestionPool.safeParse(JSON.parse(String(await invoke("quill_pool_load", { examId, part }))));
        return parsed.success ? parsed.data : emptyPool(examId, part);
      } catch {
        return emptyPool(examId, part);
      }
    },
    async save(pool) {
      await invoke("quill_pool_save", { poolJson: JSON.stringify(pool) });
    },
  };
}

export const poolClient = createPoolClient((command, args) => IpcBridge.invoke(command, args));
