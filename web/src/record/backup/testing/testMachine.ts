import { createPoolClient, emptyPool, runExclusive } from "@/content/pools";
import type { QuestionPool } from "@/content/schemas";
import { createAuditLog } from "@/record/auditLog";
import { createDataFiles } from "@/shell/files/dataFiles";
import { createMemoryBridge } from "@/shell/files/testing/memoryBridge";
import type { BackupMachine } from "@/record/backup/backupMachine";

interface TestMachineOptions {
  files?: Record<string, string>;
  pools?: QuestionPool[];
  bankIds?: string[];
  now?: string;
  preferences?: { model: string; effort: string | null; persona: string };
}

/**
 * A machine whose commands answer as the shell's do: the file commands from memory, the pool commands
 * with pool JSON texts (a save keeps stored questions the pool does not name), the export into a
 * Downloads map.
 */
export function createTestMachine(options: TestMachineOptions = {}) {
  const bridge = createMemoryBridge(options.files);
  const pools = new Map((options.pools ?? []).map((pool) => [pool.part, pool]));
  const downloads = new Map<string, string>();
  const applied: string[] = [];
  const failures = { poolSave: 0, poolLoad: 0 };

  async function invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    switch (command) {
      case "quill_pool_load":
        if (failures.poolLoad > 0) {
          failures.poolLoad -= 1;
          throw "sqlite schema failed: file is not a database";
        }
        return JSON.stringify(pools.get(Number(args.part)) ?? emptyPool(String(args.examId), Number(args.part)));
      case "quill_pool_save": {
        if (failures.poolSave > 0) {
          failures.poolSave -= 1;
          throw "sqlite tx failed: database is locked";
        }
        const pool = JSON.parse(String(args.poolJson)) as QuestionPool;
        const stored = pools.get(pool.part)?.questions ?? [];
        const named = new Set(pool.questions.map((question) => question.id));
        pools.set(pool.part, { ...pool, questions: [...stored.filter((q) => !named.has(q.id)), ...pool.questions] });
        return null;
      }
      case "quill_backup_export":
        downloads.set(String(args.fileName), String(args.content));
        return `/home/learner/Downloads/${String(args.fileName)}`;
      default:
        return bridge.invoke(command, args);
    }
  }

  const files = createDataFiles(invoke);
  const machine: BackupMachine = {
    now: () => new Date(options.now ?? "2025-03-04T05:06:07.890Z"),
    record: createAuditLog(files),
    files,
    pools: createPoolClient(invoke),
    withPoolLock: runExclusive,
    bankQuestionIds: async () => new Set(options.bankIds ?? []),
    currentPreferences: () => options.preferences ?? { model: "sonnet", effort: "high", persona: "thalia" },
    choices: {
      chooseModel: (model) => applied.push(`model:${model}`),
      chooseEffort: (effort) => applied.push(`effort:${effort}`),
      selectPersona: (persona) => applied.push(`persona:${persona}`),
    },
    saveToDownloads: (fileName, content) => invoke("quill_backup_export", { fileName, content }),
  };
  return { machine, files: bridge.files, unreadable: bridge.unreadable, pools, downloads, applied, failures };
}
