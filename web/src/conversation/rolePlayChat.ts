// The AI conversation's messages. A failure notice is shown in the chat like a reply but is the
// application's own text: it never goes back to the AI as something the partner said.
import type { HistoryEntry } from "@/tutor/prompts/rolePlay";

export interface ChatMessage {
  role: "user" | "assistant";
  text: string;
  /** The application's notice of a failed call, not a reply of the partner. */
  notice?: boolean;
}

/** What was said in the conversation, as the AI is told it: notices left out. */
export function conversationHistory(messages: readonly ChatMessage[]): HistoryEntry[] {
  return messages.filter((message) => !message.notice).map(({ role, text }) => ({ role, text }));
}

/** Whether the conversation holds anything to give feedback on: at least one real message. */
export function hasConversation(messages: readonly ChatMessage[]): boolean {
  return messages.some((message) => !message.notice);
}
