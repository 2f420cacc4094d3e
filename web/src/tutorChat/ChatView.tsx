// The chat view that the form screens (goal advice, debrief, conversation) put over their own turn state.
import type { ReactNode } from "react";
import type { AppLinks, Vote } from "@/kit";
import { useChatText } from "@/kit/guide/chat/chat-text";
import { ChatThread, useReplyVotes } from "@/kit/guide/chat/chat-thread";

export interface ChatViewProps {
  messages: readonly { role: "user" | "assistant"; text: string; unrated?: boolean }[];
  streaming: string | null;
  stage?: string | null;
  /** Shown as small chips under the reply under way. */
  tools?: readonly string[];
  empty?: ReactNode;
  tint?: string;
  onRate?: (vote: Vote) => void;
  appLinks?: AppLinks;
  after?: ReactNode;
  testId?: string;
}

/** A thread over a screen's own list of turns; ids are the indexes, copy buttons are on. */
export function ChatView({
  messages,
  streaming,
  stage,
  tools = [],
  empty,
  tint,
  onRate,
  appLinks,
  after,
  testId,
}: ChatViewProps) {
  const words = useChatText();
  const votes = useReplyVotes(onRate ? (_, vote) => onRate(vote) : undefined);
  const chips =
    streaming !== null && tools.length > 0 ? (
      <div className="flex flex-wrap gap-1" data-testid="chat-tools">
        {tools.map((label) => (
          <span key={label} className="vu-chip" data-testid="chat-tool">
            {label}
          </span>
        ))}
      </div>
    ) : null;
  return (
    <ChatThread
      messages={messages.map((message, index) => ({ id: String(index), ...message }))}
      pending={streaming}
      thinking={stage || words("thinking")}
      tint={tint}
      empty={empty}
      copy
      votes={votes}
      appLinks={appLinks}
      after={
        chips || after ? (
          <>
            {chips}
            {after}
          </>
        ) : undefined
      }
      testId={testId}
    />
  );
}
