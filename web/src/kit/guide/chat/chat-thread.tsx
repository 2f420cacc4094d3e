// The conversation every AI talk in the application shows: a thread that follows new text to the
// bottom, with replies as Markdown, an optional copy button and a one-time rating.
import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { ArrowDown } from "lucide-react";
import { cn } from "@/kit/cn";
import type { AppLinks } from "@/kit/markdown/app-links";
import { MarkdownView } from "@/kit/markdown/markdown-view";
import { useChatText } from "./chat-text";
import { ReplyRating, type Vote } from "./reply-rating";
import { ThinkingDots } from "./thinking-dots";
import { useStickToBottom } from "./use-stick-to-bottom";

export interface ThreadMessage {
  id: string;
  role: "user" | "assistant";
  text: string;
  /** A line the screen wrote itself (a greeting), which is not the AI's to rate. */
  unrated?: boolean;
}

/** The votes given so far and how to give one; made by `useReplyVotes`. */
export interface ReplyVotes {
  given: Readonly<Record<string, Vote>>;
  vote(messageId: string, vote: Vote): void;
}

/**
 * Votes, once per reply, reported through `onRate`; without it replies cannot be rated. Kept by the
 * caller so that they outlive a thread that is closed and opened again.
 */
export function useReplyVotes(onRate: ((messageId: string, vote: Vote) => void) | undefined): ReplyVotes | undefined {
  const [given, setGiven] = useState<Record<string, Vote>>({});
  if (!onRate) return undefined;
  return {
    given,
    vote: (messageId, vote) => {
      if (given[messageId]) return;
      setGiven((known) => ({ ...known, [messageId]: vote }));
      onRate(messageId, vote);
    },
  };
}

export interface ChatThreadProps {
  messages: readonly ThreadMessage[];
  /** The reply under way: its text, "" while nothing has arrived, or null when idle. */
  pending: string | null;
  thinking?: string;
  tint?: string;
  /** Shown above the messages. */
  before?: ReactNode;
  /** Shown while there is neither a message nor a reply under way. */
  empty?: ReactNode;
  copy?: boolean;
  votes?: ReplyVotes;
  appLinks?: AppLinks;
  after?: ReactNode;
  testId?: string;
}

export const copiedForMs = 1_200;

function CopyButton({ text }: { text: string }) {
  const words = useChatText();
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => clearTimeout(timer.current ?? undefined), []);
  const copy = () => {
    navigator.clipboard
      ?.writeText(text)
      .then(() => {
        setCopied(true);
        clearTimeout(timer.current ?? undefined);
        timer.current = setTimeout(() => setCopied(false), copiedForMs);
      })
      .catch(() => {});
  };
  return (
    <button type="button" className="vu-bubble-copy" data-testid="chat-copy" onClick={copy}>
      {copied ? words("copied") : words("copy")}
    </button>
  );
}

export function ChatThread({
  messages,
  pending,
  thinking,
  tint,
  before,
  empty,
  copy = false,
  votes,
  appLinks,
  after,
  testId = "chat-thread",
}: ChatThreadProps) {
  const words = useChatText();
  const last = messages.at(-1);
  const { ref, onScroll, below, jump } = useStickToBottom(
    `${messages.length}:${last?.text.length ?? 0}:${pending === null ? -1 : pending.length}:${thinking ?? ""}`,
  );
  const style = tint ? ({ "--vu-thread-tint": tint } as CSSProperties) : undefined;
  return (
    <section className={cn("vu-thread", tint && "vu-tinted")} style={style} data-testid={testId}>
      <div ref={ref} onScroll={onScroll} className="vu-thread-body" data-testid="chat-transcript">
        {before}
        {messages.length === 0 && pending === null && empty}
        {messages.map((message) => (
          <div key={message.id} className={cn("vu-bubble-row", message.role === "user" ? "vu-user" : "vu-assistant")}>
            <div className="vu-bubble" data-testid="chat-message" data-role={message.role}>
              {message.role === "user" ? message.text : <MarkdownView text={message.text} appLinks={appLinks} />}
            </div>
            {copy && <CopyButton text={message.text} />}
            {message.role === "assistant" && !message.unrated && votes && (
              <ReplyRating vote={votes.given[message.id]} onVote={(vote) => votes.vote(message.id, vote)} />
            )}
          </div>
        ))}
        {pending !== null && (
          <div className="vu-bubble-row vu-assistant">
            <div className="vu-bubble vu-pending" data-testid="chat-pending">
              {pending ? (
                <MarkdownView text={pending} appLinks={appLinks} />
              ) : (
                <ThinkingDots label={thinking || words("thinking")} />
              )}
            </div>
          </div>
        )}
        {after}
        {below && (
          <div className="vu-jump-dock">
            <button
              type="button"
              className="vu-jump-bottom"
              data-testid="jump-bottom"
              aria-label={words("jumpToBottom")}
              title={words("jumpToBottom")}
              onClick={jump}
            >
              <ArrowDown size={16} aria-hidden="true" />
            </button>
          </div>
        )}
      </div>
    </section>
  );
}
