// The coach's structured answers: one attempt, and when the answer does not read as the schema, one more
// attempt that tells the AI why the first was refused.
import type { z } from "zod";
import type { AiReply } from "@/ai/runner";
import { parseJsonReply } from "@/content/pools";

export function retryPrompt(prompt: string, reason: string): string {
  return [
    prompt,
    "",
    "前回の出力は次の理由で不正でした:",
    reason,
    "今度こそスキーマに厳密一致する **有効な JSON のみ** を返してください。",
  ].join("\n");
}

/** The parsed answer and the session it came in; after two refused answers, `failure` and the last reason. */
export async function askTwice<S extends z.ZodType>(
  schema: S,
  prompt: string,
  run: (prompt: string) => Promise<AiReply>,
  failure: string,
): Promise<{ value: z.infer<S>; sessionId: string | null }> {
  let reason = "";
  for (let attempt = 0; attempt < 2; attempt += 1) {
    const reply = await run(attempt === 0 ? prompt : retryPrompt(prompt, reason));
    try {
      return { value: parseJsonReply(schema, reply.text), sessionId: reply.sessionId };
    } catch (error) {
      reason = error instanceof Error ? error.message : String(error);
    }
  }
  throw new Error(failure + reason);
}
