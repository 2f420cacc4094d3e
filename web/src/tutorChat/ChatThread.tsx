// The conversation pieces every AI talk in the application shows: the thread that follows new text to
// the bottom, with replies as Markdown, copy and a one-time rating, and the chat view that the form
// screens (goal advice, debrief) put over their own turn state.
import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { ArrowDown } from "lucide-react";
import { cn, ThinkingDots, useStickToBottom, type AppLinks, type Vote } from "@/kit";
import { MarkdownView } from "@/kit/markdown/markdown-view";
import { useChatText } from "./chatText";

export interface ThreadMessage {
  id: string;
  role: "user" | "assistant";
  text: string;
  /** A line the screen wrote itself (a greeting), which is not the AI's to rate. */
  unrated?: boolean;
}

export interface ChatThreadProps {
  messages: readonly ThreadMessage[];
  /** The reply under way: its text, "" while nothing has arrived, or null when idle. */
  pending: string | null;
  thinking?: string;
  tint?: string;
  empty?: ReactNode;
  copy?: boolean;
  onRate?: (messageId: string, vote: Vote) => void;
  appLinks?: AppLinks;
  after?: ReactNode;
  composer?: ReactNode;
  testId?: string;
}

const votes = [
  { vote: "up", glyph: "👍", label: "rateUp" },
  { vote: "down", glyph: "👎", label: "rateDown" },
] as const;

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

function Rating({ vote, onVote }: { vote: Vote | undefined; onVote(vote: Vote): void }) {
  const words = useChatText();
  return (
    <div className="vu-bubble-rate" data-testid="chat-rate">
      {votes.map((button) => (
        <button
          key={button.vote}
          type="button"
          className={cn(vote === button.vote && "on")}
          data-testid={`chat-rate-${button.vote}`}
          aria-label={words(button.label)}
          title={words(button.label)}
          disabled={vote !== undefined}
          onClick={() => onVote(button.vote)}
        >
          {button.glyph}
        </button>
      ))}
      {vote && <span>{words("rated")}</span>}
    </div>
  );
}

export function ChatThread({
  messages,
  pending,
  thinking,
  tint,
  empty,
  copy = false,
  onRate,
  appLinks,
  after,
  composer,
  testId = "chat-thread",
}: ChatThreadProps) {
  const words = useChatText();
  const [rated, setRated] = useState<Record<string, Vote>>({});
  const last = messages.at(-1);
  const { ref, onScroll, below, jump } = useStickToBottom(
    `${messages.length}:${last?.text.length ?? 0}:${pending === null ? -1 : pending.length}`,
  );
  const rate = (id: string, vote: Vote) => {
    if (rated[id]) return;
    setRated((known) => ({ ...known, [id]: vote }));
    onRate?.(id, vote);
  };
  const style = tint ? ({ "--vu-thread-tint": tint } as CSSProperties) : undefined;
  return (
    <section className={cn("vu-thread", tint && "vu-tinted")} style={style} data-testid={testId}>
      <div ref={ref} onScroll={onScroll} className="vu-thread-body" data-testid="chat-transcript">
        {messages.length === 0 && pending === null && empty}
        {messages.map((message) => (
          <div key={message.id} className={cn("vu-bubble-row", message.role === "user" ? "vu-user" : "vu-assistant")}>
            <div className="vu-bubble" data-testid="chat-message" data-role={message.role}>
              {message.role === "user" ? message.text : <MarkdownView text={message.text} appLinks={appLinks} />}
            </div>
            {copy && <CopyButton text={message.text} />}
            {message.role === "assistant" && !message.unrated && onRate && (
              <Rating vote={rated[message.id]} onVote={(vote) => rate(message.id, vote)} />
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
      {composer && <div className="vu-thread-foot">{composer}</div>}
    </section>
  );
}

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
      onRate={onRate ? (_, vote) => onRate(vote) : undefined}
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
