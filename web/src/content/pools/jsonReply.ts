// The one reader of JSON texts that come from a command or an AI answer: an optional code fence is
// taken off, the text is parsed and then checked against the record's schema.
import type { z } from "zod";
import { formatIssues } from "@/content/schemas";

const FENCE = /^```(?:json)?[ \t]*\r?\n([\s\S]*)\r?\n```$/;

export function parseJsonReply<S extends z.ZodType>(schema: S, text: string): z.infer<S> {
  const trimmed = text.trim();
  const fenced = FENCE.exec(trimmed);
  const body = fenced ? fenced[1].trim() : trimmed;
  let value: unknown;
  try {
    value = JSON.parse(body);
  } catch (error) {
    throw new Error(`JSON parse 失敗: ${error instanceof Error ? error.message : String(error)}`, { cause: error });
  }
  const checked = schema.safeParse(value);
  if (!checked.success) throw new Error(`スキーマ検証失敗: ${formatIssues(checked.error)}`);
  return checked.data;
}
