import { useEffect, useRef, useState, type ReactNode } from "react";
import { EscapeListener } from "@/kit/frame/escape-listener";
import { useExternalState } from "@/kit/hooks/use-external-state";
import type { AppLinks } from "@/kit/markdown/app-links";
import { GuideMenu, guideMenuPosition } from "@/kit/guide/guide-menu";
import { useGuideText } from "@/kit/guide/guide-text";
import type { GuideView } from "@/kit/guide/guide-view";
import type { GuideChatController } from "./chat-controller";
import { ChatInput } from "./chat-input";
import { ChatThread, useReplyVotes } from "./chat-thread";
import { GuideChatHead } from "./guide-chat-head";
import type { Vote } from "./reply-rating";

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
  const votes = useReplyVotes(onRate);
  const switcherRef = useRef<HTMLButtonElement>(null);
  const inputRef = useRef<HTMLTextAreaElement>(null);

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
      <ChatThread
        messages={messages}
        pending={pending ? pending.text : null}
        thinking={pending?.stage || undefined}
        before={
          <>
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
          </>
        }
        votes={votes}
        appLinks={appLinks}
        after={
          error && (
            <p className="vu-error" role="alert" data-testid="guide-error">
              {error}
            </p>
          )
        }
        testId="guide-thread"
      />
      <ChatInput
        inputRef={inputRef}
        value={typed}
        onChange={setTyped}
        onSubmit={() => send(typed)}
        onStop={() => void chat.stop()}
        pending={pending !== null}
        disabled={disabled}
        placeholder={placeholder ?? text("placeholder")}
        labels={{ input: text("input"), send: text("send"), stop: text("stop") }}
        testIds={{ input: "guide-input", send: "guide-send", stop: "guide-stop" }}
        className="vu-guide-chat-input"
        rows={2}
      />
      {footer && <div className="vu-guide-chat-foot">{footer}</div>}
    </aside>
  );
}
