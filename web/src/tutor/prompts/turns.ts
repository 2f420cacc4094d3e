// One turn of the tutor chat or the AI conversation, sent through the AI runner.
import type { AiCallOptions } from "@/ai/readiness";
import type { AiRunner } from "@/ai/runner";
import type { ProgressCallback } from "@/ai/progress";
import {
  conversationFeedbackPrompt,
  rolePlayHistoryPrompt,
  rolePlayOpeningPrompt,
  rolePlayTurnPrompt,
  type HistoryEntry,
  type RolePlayScenario,
} from "./rolePlay";
import { tutorPrompt, type TutorContext } from "./tutorPrompt";

export interface TurnReply {
  reply: string;
  sessionId: string | null;
}

async function coach(
  runner: AiRunner,
  prompt: string,
  resume: string | null,
  onProgress: ProgressCallback | undefined,
  options: AiCallOptions,
): Promise<TurnReply> {
  const answer = await runner.run({ ...options, prompt, purpose: "coach", ...(resume ? { resume } : {}) }, onProgress);
  return { reply: answer.text.trim(), sessionId: answer.sessionId };
}

export function rolePlayOpening(
  runner: AiRunner,
  scenario: RolePlayScenario,
  band: number,
  onProgress: ProgressCallback | undefined,
  options: AiCallOptions,
): Promise<TurnReply> {
  return coach(runner, rolePlayOpeningPrompt(scenario, band), null, onProgress, options);
}

/** Without a session to resume, the scene and history are told again so the partner can carry on. */
export function rolePlayTurn(
  runner: AiRunner,
  message: string,
  sessionId: string | null,
  onProgress: ProgressCallback | undefined,
  options: AiCallOptions,
  context?: { scenario: RolePlayScenario; band: number; history: readonly HistoryEntry[] },
): Promise<TurnReply> {
  const prompt =
    !sessionId && context
      ? rolePlayHistoryPrompt(context.scenario, context.band, context.history, message)
      : rolePlayTurnPrompt(message);
  return coach(runner, prompt, sessionId, onProgress, options);
}

export function tutorTurn(
  runner: AiRunner,
  message: string,
  context: TutorContext,
  sessionId: string | null,
  onProgress: ProgressCallback | undefined,
  options: AiCallOptions,
): Promise<TurnReply> {
  return coach(runner, tutorPrompt(message, context, sessionId === null), sessionId, onProgress, options);
}

export function conversationFeedback(
  runner: AiRunner,
  history: readonly HistoryEntry[],
  sessionId: string | null,
  onProgress: ProgressCallback | undefined,
  options: AiCallOptions,
): Promise<TurnReply> {
  return coach(runner, conversationFeedbackPrompt(history), sessionId, onProgress, options);
}
