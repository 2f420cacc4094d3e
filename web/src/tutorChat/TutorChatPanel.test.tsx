import { render, screen } from "@testing-library/react";
import type { GuideView } from "@/kit";
import { createChatSession, initialChatState, type ChatDeps, type ChatState } from "./chatSession";
import { chatController, starters, TutorChatPanelView } from "./TutorChatPanel";

const guide: GuideView = {
  id: "mika",
  name: "ミカ",
  role: "",
  intro: "",
  sample: "",
  glyph: "M",
  color: "#000",
  background: [],
  character: [],
};
const session = createChatSession({} as ChatDeps);

function show(
  state: Partial<ChatState>,
  extra: { blockReason?: string | null; items?: number; mode?: "practice" | "test" } = {},
) {
  const items = Array.from({ length: extra.items ?? 0 }, (_, index) => ({ id: String(index) }));
  return render(
    <TutorChatPanelView
      session={session}
      state={{ ...initialChatState(), ...state }}
      screen="復習"
      screens={[{ id: "review", label: "復習" }]}
      pageContext={items.length > 0 ? ({ mode: extra.mode ?? "practice", items } as never) : null}
      guide={guide}
      persona="mika"
      blockReason={extra.blockReason ?? null}
      onPickPersona={vi.fn()}
      onNavigate={vi.fn()}
      onClose={vi.fn()}
      onSignal={vi.fn()}
    />,
  );
}

test("the notices: the fallback with its provider, the questions on screen, the wait after a stop and the gate", () => {
  show({ fallbackTo: "chatgpt", settling: true }, { blockReason: "理由", items: 2 });
  expect(screen.getByTestId("teacher-chat-fallback")).toHaveAttribute("data-to", "chatgpt");
  expect(screen.getByTestId("teacher-chat-fallback")).toHaveTextContent(
    "Claude の準備ができていないので、ChatGPT で答えています",
  );
  expect(screen.getByTestId("teacher-chat-questions")).toHaveTextContent(
    "📎 この画面の問題（2 問）も先生に見えています。",
  );
  expect(screen.getByTestId("teacher-chat-settling")).toBeInTheDocument();
  expect(screen.getByTestId("gen-gate")).toHaveTextContent("⚠ 理由");
  expect(screen.getByTestId("teacher-chat-empty")).toHaveTextContent("ミカに、英語や TOEIC");
  expect(screen.queryAllByTestId("guide-starter")).toHaveLength(0);
});

test("the practice starter comes first only with questions of a practice screen", () => {
  expect(starters(null)[0]).toBe("この画面はどう使えばいい？");
  expect(starters({ mode: "practice", items: [{}] } as never)[0]).toBe(
    "この画面の問題で迷っているところのヒントがほしい",
  );
  expect(starters({ mode: "test", items: [{}] } as never)).toHaveLength(4);
});

test("the panel's view keeps its object while the conversation is unchanged and names messages by epoch", () => {
  const controller = chatController(session, vi.fn());
  const first = controller.state.getState();
  expect(controller.state.getState()).toBe(first);
  session.store.set({ ...session.store.get(), epoch: 3, messages: [{ role: "user", text: "hi" }], streaming: "" });
  const next = controller.state.getState();
  expect(next.messages).toEqual([{ id: "3-0", role: "user", text: "hi" }]);
  expect(next.pending).toEqual({ runId: "3", text: "", stage: "" });
});
