// The tutor chat as the frame shows it: the guide chat panel over one conversation, with the persona's
// guide view, the starters, the notices and in-app links to the screens the tutor recommends.
import { useEffect, useMemo, type ReactNode } from "react";
import type { AppLinks, GuideChatController, GuideChatState, Vote } from "@/kit";
import { GuideChatPanel } from "@/kit/guide/chat/guide-chat-panel";
import { markText, translate } from "@/i18n/translate";
import type { PageContext } from "@/content/pageContext/pageContext";
import { AiGateNotice } from "@/aiSetup/AiGateNotice";
import type { Provider } from "@/ai/models";
import type { GuideView } from "@/kit";
import type { ChatSession, ChatState } from "./chatSession";

export const starterTexts = [
  markText("この画面はどう使えばいい？"),
  markText("TOEIC の勉強、何から始めればいい？"),
  markText("今日は何をやればいい？"),
  markText("私の弱点はどこ？"),
];
export const practiceStarter = markText("この画面の問題で迷っているところのヒントがほしい");

export function starters(context: PageContext | null): string[] {
  const list =
    context?.mode === "practice" && context.items.length > 0 ? [practiceStarter, ...starterTexts] : starterTexts;
  return list.map((text) => translate(text));
}

const fallbackTexts: Record<Provider, string> = {
  claude: markText("ChatGPT の準備ができていないので、Claude で答えています"),
  chatgpt: markText("Claude の準備ができていないので、ChatGPT で答えています"),
};

/** The kit panel's view of the conversation; the same object while the conversation has not changed. */
export function chatController(session: ChatSession, onClose: () => void): GuideChatController {
  let seen: ChatState | null = null;
  let view: GuideChatState | null = null;
  const getState = (): GuideChatState => {
    const state = session.store.get();
    if (state !== seen || view === null) {
      seen = state;
      view = {
        open: true,
        messages: state.messages.map((message, index) => ({ id: `${state.epoch}-${index}`, ...message })),
        pending:
          state.streaming === null ? null : { runId: String(state.epoch), text: state.streaming, stage: state.stage },
        error: null,
        seed: null,
      };
    }
    return view;
  };
  return {
    state: { getState, subscribe: (listener) => session.store.subscribe(() => listener()) },
    send: (text) => session.send(text, { screen: "", screens: [] }),
    stop: () => session.stop(),
    reset: () => session.reset(),
    close: onClose,
  };
}

export interface TutorChatPanelViewProps {
  session: ChatSession;
  state: ChatState;
  screen: string;
  screens: { id: string; label: string }[];
  pageContext: PageContext | null;
  guide: GuideView;
  persona: string;
  blockReason: string | null;
  onPickPersona(id: string): void;
  onNavigate(id: string): void;
  onClose(): void;
  onSignal(name: string, props: Record<string, unknown>): void;
}

export function TutorChatPanelView(props: TutorChatPanelViewProps) {
  const { session, state, screen, screens, pageContext, blockReason } = props;
  const baseController = useMemo(() => chatController(session, props.onClose), [session, props.onClose]);
  const controller: GuideChatController = useMemo(
    () => ({ ...baseController, send: (text) => session.send(text, { screen, screens }) }),
    [baseController, session, screen, screens],
  );
  useEffect(() => {
    void session.restore();
  }, [session]);
  const appLinks: AppLinks = {
    scheme: "quill",
    path: "page",
    has: (id) => screens.some((entry) => entry.id === id),
    open: (id) => {
      props.onSignal("feature_used", { feature: "teacher-chat", action: "step", band: null, value: null });
      props.onNavigate(id);
    },
  };
  const items = pageContext?.items.length ?? 0;
  const notices: ReactNode[] = [];
  if (state.fallbackTo)
    notices.push(
      <p
        key="fallback"
        className="m-0"
        data-testid="teacher-chat-fallback"
        data-to={state.fallbackTo}
        style={{ fontSize: 12 }}
      >
        {translate(fallbackTexts[state.fallbackTo])}
      </p>,
    );
  if (state.settling)
    notices.push(
      <p
        key="settling"
        className="m-0 text-muted-foreground"
        data-testid="teacher-chat-settling"
        style={{ fontSize: 12 }}
      >
        {translate("止めた返答の処理が終わるのを待っています…")}
      </p>,
    );
  if (items > 0)
    notices.push(
      <p
        key="questions"
        className="m-0 text-muted-foreground"
        data-testid="teacher-chat-questions"
        style={{ fontSize: 12 }}
      >
        {"📎 "}
        {pageContext?.mode === "test"
          ? translate("診断中の問題は先生にも見えていますが、実力を測るため、終わるまで答えもヒントも出しません。")
          : translate(
              "この画面の問題（{count} 問）も先生に見えています。採点前はヒントだけ、採点後は解説までしてくれます。",
              {
                count: items,
              },
            )}
      </p>,
    );
  if (blockReason) notices.push(<AiGateNotice key="gate" reason={blockReason} />);
  const name = props.guide.name;
  return (
    <GuideChatPanel
      chat={controller}
      guide={props.guide}
      current={props.persona}
      onPickGuide={props.onPickPersona}
      appLinks={appLinks}
      starters={blockReason ? [] : starters(pageContext)}
      top={
        state.messages.length === 0 && state.streaming === null ? (
          <p className="m-0 text-muted-foreground" data-testid="teacher-chat-empty">
            {translate("{name}に、英語や TOEIC、勉強の進め方、このアプリの使い方を気軽に聞いてみてください。", {
              name,
            })}
          </p>
        ) : undefined
      }
      notice={notices.length > 0 ? <div className="flex flex-col gap-1">{notices}</div> : undefined}
      placeholder={translate("{name}に質問する (Enter で送信 / Shift+Enter で改行)", { name })}
      disabled={blockReason !== null}
      onRate={(_, vote: Vote) => props.onSignal("ai_feedback", { feature: "teacher-chat", rating: vote })}
    />
  );
}
