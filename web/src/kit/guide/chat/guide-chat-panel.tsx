import { useEffect, useRef, useState, type ReactNode } from "react";
import { EscapeListener } from "@/kit/frame/escape-listener";
import { useExternalState } from "@/kit/hooks/use-external-state";
import { MarkdownView } from "@/kit/markdown/markdown-view";
import type { AppLinks } from "@/kit/markdown/app-links";
import { GuideMenu, guideMenuPosition } from "@/kit/guide/guide-menu";
import { useGuideText } from "@/kit/guide/guide-text";
import type { GuideView } from "@/kit/guide/guide-view";
import type { GuideChatController, GuideChatMessage, PendingReply } from "./chat-controller";
import { GuideChatHead } from "./guide-chat-head";
import { GuideChatInput } from "./guide-chat-input";
import { ReplyRating, type Vote } from "./reply-rating";
import { ThinkingDots } from "./thinking-dots";
import { useStickToBottom } from "./use-stick-to-bottom";

type GuideChatPanelProps = {
  chat: GuideChatController;
  guide: GuideView | null;
  current: string;
  onPickGuide: (id: string) => void;
  appLinks?: AppLinks;
  starters: string[];
  top?: ReactNode;
  notice?: ReactNode;
  placeholder?: string;
  /** No AI is ready: nothing can be sent, neither typed nor from a starter. */
  disabled?: boolean;
  footer?: ReactNode;
  onRate?: (messageId: string, vote: Vote) => void;
};

type MenuPlace = { top: number; left: number };

/**
 * The guide chat. The conversation lives in the controller; the panel keeps only the typed text,
 * the guide menu and the votes, which survive while it is closed but mounted.
 */
export function GuideChatPanel({
  chat,
  guide,
  current,
  onPickGuide,
  appLinks,
  starters,
  top,
  notice,
  placeholder,
  disabled = false,
  footer,
  onRate,
}: GuideChatPanelProps) {
  const { open, messages, pending, error, seed } = useExternalState(chat.state);
  const text = useGuideText();
  const [typed, setTyped] = useState("");
  const [menu, setMenu] = useState<MenuPlace | null>(null);
  const [votes, setVotes] = useState<Record<string, Vote>>({});
  const switcherRef = useRef<HTMLButtonElement>(null);
  const inputRef = useRef<HTMLTextAreaElement>(null);
  // Opening counts as a change: a reopened panel starts at the newest message, not at the top.
  const { ref: bodyRef, onScroll: onBodyScroll } = useStickToBottom(
    `${open}:${messages.length}:${pending ? pending.text.length : -1}:${pending?.stage ?? ""}`,
  );

  useEffect(() => {
    if (!open || !seed || !chat.takeSeed) return;
    const taken = chat.takeSeed();
    if (!taken) return;
    // The seed lives in the chat controller, outside React; taking it is the effect.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setTyped(taken);
    inputRef.current?.focus();
  }, [open, seed, chat]);

  if (!open) return null;

  const send = (message: string) => {
    if (!message.trim() || pending || disabled) return;
    setTyped("");
    void chat.send(message);
  };
  const toggleMenu = () => {
    const switcher = switcherRef.current;
    if (menu || !switcher) setMenu(null);
    else setMenu(guideMenuPosition(switcher.getBoundingClientRect(), window.innerWidth));
  };
  const vote = (messageId: string, choice: Vote) => {
    if (votes[messageId]) return;
    setVotes((known) => ({ ...known, [messageId]: choice }));
    onRate?.(messageId, choice);
  };

  return (
    <aside className="vu-guide-chat" aria-label={text("launch")} data-testid="guide-chat">
      <EscapeListener onEscape={() => (menu ? setMenu(null) : chat.close())} />
      <GuideChatHead
        switcherRef={switcherRef}
        guide={guide}
        menuOpen={menu !== null}
        onSwitch={toggleMenu}
        onReset={chat.reset}
        onClose={chat.close}
      />
      {menu && (
        <GuideMenu
          current={current}
          top={menu.top}
          left={menu.left}
          onClose={() => setMenu(null)}
          onPick={onPickGuide}
        />
      )}
      <div className="vu-guide-chat-body" ref={bodyRef} onScroll={onBodyScroll}>
        {top}
        {messages.length === 0 && !pending && (
          <div className="vu-guide-starters" data-testid="guide-starters">
            {starters.map((starter) => (
              <button
                key={starter}
                type="button"
                className="vu-chip"
                data-testid="guide-starter"
                disabled={disabled}
                onClick={() => send(starter)}
              >
                {starter}
              </button>
            ))}
          </div>
        )}
        {notice}
        {messages.map((message) => (
          <ChatMessage
            key={message.id}
            message={message}
            appLinks={appLinks}
            vote={votes[message.id]}
            onVote={onRate ? (choice) => vote(message.id, choice) : undefined}
          />
        ))}
        {pending && <PendingMessage pending={pending} appLinks={appLinks} />}
        {error && (
          <p className="vu-error" role="alert" data-testid="guide-error">
            {error}
          </p>
        )}
      </div>
      <GuideChatInput
        inputRef={inputRef}
        value={typed}
        onChange={setTyped}
        onSubmit={() => send(typed)}
        onStop={() => void chat.stop()}
        pending={pending !== null}
        disabled={disabled}
        placeholder={placeholder}
      />
      {footer && <div className="vu-guide-chat-foot">{footer}</div>}
    </aside>
  );
}

type ChatMessageProps = {
  message: GuideChatMessage;
  appLinks?: AppLinks;
  vote: Vote | undefined;
  onVote?: (vote: Vote) => void;
};

function ChatMessage({ message, appLinks, vote, onVote }: ChatMessageProps) {
  if (message.role === "user") {
    return (
      <div className="vu-msg vu-user" data-testid="guide-message" data-role="user">
        {message.text}
      </div>
    );
  }
  const reply = (
    <div className="vu-msg vu-assistant" data-testid="guide-message" data-role="assistant">
      <MarkdownView text={message.text} appLinks={appLinks} />
    </div>
  );
  if (!onVote) return reply;
  return (
    <div className="vu-guide-reply">
      {reply}
      <ReplyRating vote={vote} onVote={onVote} />
    </div>
  );
}

function PendingMessage({ pending, appLinks }: { pending: PendingReply; appLinks?: AppLinks }) {
  const text = useGuideText();
  return (
    <div className="vu-msg vu-assistant vu-pending" data-testid="guide-pending">
      {pending.text ? (
        <MarkdownView text={pending.text} appLinks={appLinks} />
      ) : (
        <ThinkingDots label={pending.stage || text("thinking")} />
      )}
    </div>
  );
}
