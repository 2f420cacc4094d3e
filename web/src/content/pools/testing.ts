// An in-memory stand-in for the two pool commands, answering as the shell's do: rows keyed by id and
// kept in the order first stored, a save that upserts and never deletes unless told to, and a used
// mark per row. Every call yields to the event loop first, so concurrent callers really interleave.
// A call that comes with its arguments already written as JSON text, or as its UTF-8 bytes, is read
// from that text, as the shell reads it, after checking that the text says what the arguments do.
import type { ArgsJson } from "@/shell/ipc/bridge";

const decoder = new TextDecoder();

type Row = Record<string, unknown> & { id: string; used: boolean; examId: string; part: number };

export function createMemoryPools() {
  const rows: Row[] = [];
  const failing = { load: 0, save: 0 };
  const saves: unknown[] = [];

  async function invoke(command: string, given: Record<string, unknown>, argsJson?: ArgsJson): Promise<unknown> {
    await new Promise((resolve) => setTimeout(resolve, 0));
    const text = typeof argsJson === "string" || argsJson === undefined ? argsJson : decoder.decode(argsJson);
    if (text !== undefined && text !== JSON.stringify(given))
      throw new Error(`${command}: the call's JSON text ${text} is not its arguments ${JSON.stringify(given)}`);
    const args = text === undefined ? given : (JSON.parse(text) as Record<string, unknown>);
    if (command === "quill_pool_load") {
      if (failing.load > 0) {
        failing.load -= 1;
        throw "sqlite schema failed: file is not a database";
      }
      const mine = rows.filter((row) => row.examId === args.examId && row.part === args.part);
      return JSON.stringify({
        examId: args.examId,
        part: args.part,
        questions: mine.map(({ used: _used, examId: _examId, ...question }) => question),
        usedIds: mine.filter((row) => row.used).map((row) => row.id),
      });
    }
    if (command === "quill_pool_save") {
      if (failing.save > 0) {
        failing.save -= 1;
        throw "sqlite commit failed: database is locked";
      }
      const pool = JSON.parse(String(args.poolJson));
      saves.push(pool);
      for (const id of pool.removeIds ?? []) {
        const at = rows.findIndex((row) => row.id === id && row.examId === pool.examId && row.part === pool.part);
        if (at >= 0) rows.splice(at, 1);
      }
      for (const question of pool.questions) {
        const used = pool.usedIds.includes(question.id);
        const at = rows.findIndex((row) => row.id === question.id);
        if (at < 0) rows.push({ ...question, examId: pool.examId, part: pool.part, used });
        else rows[at] = { ...rows[at], ...question, examId: rows[at].examId, part: rows[at].part, used };
      }
      return null;
    }
    throw `Command ${command} not found`;
  }

  /** Puts a row in as stored, valid or not. */
  function store(question: Record<string, unknown> & { id: string }, used = false, part = 5) {
    rows.push({ part, ...question, examId: "toeic-lr", used } as Row);
  }

  return { invoke, store, rows, failing, saves };
}
