import { act, fireEvent, render, screen, within } from "@testing-library/react";
import type { ComponentProps } from "react";
import { GuideChatPanel } from "./guide-chat-panel";
import type { GuideChatState } from "./chat-controller";
import { fakeChat } from "@/kit/guide/testing/fake-chat";
import { mira, WithGuides } from "@/kit/guide/testing/fake-guides";

const reply = { id: "0-1", role: "assistant" as const, text: "**はい**。[弱点ドリル](quill:page/weakness) へ。" };
const question = { id: "0-0", role: "user" as const, text: "次は？" };

function openPanel(initial: Partial<GuideChatState> = {}, props: Partial<ComponentProps<typeof GuideChatPanel>> = {}) {
  const chat = fakeChat(initial);
  const onPickGuide = vi.fn();
  render(
    <GuideChatPanel
      chat={chat.controller}
      guide={mira}
      current="mira"
      onPickGuide={onPickGuide}
      starters={["使い方は？", "今日は何をする？"]}
      appLinks={{ scheme: "quill", path: "page", has: () => true, open: vi.fn() }}
      {...props}
    />,
    { wrapper: WithGuides },
  );
  return { ...chat, onPickGuide, update: (change: Partial<GuideChatState>) => act(() => chat.update(change)) };
}

const input = () => screen.getByTestId("guide-input");
const press = (key: string, init: Partial<KeyboardEventInit> & { keyCode?: number } = {}) =>
  fireEvent.keyDown(input(), { key, ...init });

describe("GuideChatPanel", () => {
  it("renders nothing while closed and keeps the typed text until it opens again", () => {
    const chat = openPanel();
    fireEvent.change(input(), { target: { value: "下書き" } });
    chat.update({ open: false });
    expect(screen.queryByTestId("guide-chat")).toBeNull();
    chat.update({ open: true });
    expect(input()).toHaveValue("下書き");
  });

  it("sends typed text as typed on Enter, and nothing that is blank, pending or disabled", () => {
    const chat = openPanel();
    fireEvent.change(input(), { target: { value: "   " } });
    press("Enter");
    expect(screen.getByTestId("guide-send")).toBeDisabled();
    fireEvent.change(input(), { target: { value: "  Part 5 のコツ  " } });
    press("Enter", { shiftKey: true });
    press("Enter", { isComposing: true });
    press("Enter", { keyCode: 229 });
    expect(chat.sent).toEqual([]);
    press("Enter");
    expect(chat.sent).toEqual(["  Part 5 のコツ  "]);
    expect(input()).toHaveValue("");

    chat.update({ pending: { text: "", stage: "" } });
    fireEvent.change(input(), { target: { value: "もう一つ" } });
    press("Enter");
    chat.update({ pending: null });
    expect(chat.sent).toHaveLength(1);
  });

  it("disables the starters along with the input when no AI is ready", () => {
    const chat = openPanel({}, { disabled: true });
    const starters = screen.getAllByTestId("guide-starter");
    starters.forEach((starter) => expect(starter).toBeDisabled());
    fireEvent.click(starters[0]);
    fireEvent.change(input(), { target: { value: "質問" } });
    press("Enter");
    expect(screen.getByTestId("guide-send")).toBeDisabled();
    expect(chat.sent).toEqual([]);
  });

  it("sends a starter at once, and shows starters only while the chat is empty", () => {
    const chat = openPanel();
    fireEvent.click(screen.getAllByTestId("guide-starter")[1]);
    expect(chat.sent).toEqual(["今日は何をする？"]);
    chat.update({ pending: { text: "", stage: "" } });
    expect(screen.queryByTestId("guide-starters")).toBeNull();
  });

  it("shows thinking dots with the stage, then the streamed Markdown, and a stop button meanwhile", () => {
    const chat = openPanel({ messages: [question], pending: { text: "", stage: "" } });
    expect(screen.getByTestId("thinking")).toHaveTextContent("考え中…");
    chat.update({ pending: { text: "", stage: "生成中" } });
    expect(screen.getByTestId("thinking")).toHaveTextContent("生成中");
    chat.update({ pending: { text: "**まず**", stage: "生成中" } });
    expect(screen.queryByTestId("thinking")).toBeNull();
    expect(within(screen.getByTestId("chat-pending")).getByText("まず").tagName).toBe("STRONG");
    fireEvent.click(screen.getByTestId("guide-stop"));
    expect(chat.calls).toEqual(["stop"]);
  });

  it("shows user text plainly and assistant replies as Markdown with in-app links", () => {
    openPanel({ messages: [{ ...question, text: "**太字?**" }, reply] });
    const [asked, answered] = screen.getAllByTestId("chat-message");
    expect(asked).toHaveTextContent("**太字?**");
    expect(answered.querySelector("strong")).toHaveTextContent("はい");
    expect(within(answered).getByTestId("app-link-weakness")).toHaveTextContent("弱点ドリル →");
  });

  it("takes a rating once per reply and reports it", () => {
    const onRate = vi.fn();
    openPanel({ messages: [question, reply, { ...reply, id: "0-3" }] }, { onRate });
    const [first, second] = screen.getAllByTestId("chat-rate");
    fireEvent.click(within(first).getByTestId("chat-rate-up"));
    fireEvent.click(within(first).getByTestId("chat-rate-down"));
    expect(onRate.mock.calls).toEqual([["0-1", "up"]]);
    expect(within(first).getByTestId("chat-rate-up")).toHaveClass("on");
    expect(within(first).getByTestId("chat-rate-down")).toBeDisabled();
    expect(first).toHaveTextContent("ありがとうございます");
    expect(within(second).getByTestId("chat-rate-up")).toBeEnabled();
  });

  it("closes the guide menu on the first Escape and the panel on the second", () => {
    const chat = openPanel();
    fireEvent.click(screen.getByTestId("guide-switcher"));
    expect(screen.getByTestId("guide-switcher")).toHaveAttribute("aria-expanded", "true");
    fireEvent.click(screen.getAllByTestId("guide-menu-option")[1]);
    expect(chat.onPickGuide).toHaveBeenCalledWith("toma");
    expect(screen.queryByTestId("guide-menu")).toBeNull();

    fireEvent.click(screen.getByTestId("guide-switcher"));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByTestId("guide-menu")).toBeNull();
    expect(chat.calls).toEqual([]);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(chat.calls).toEqual(["close"]);
  });

  it("resets and closes through the controller", () => {
    const chat = openPanel();
    fireEvent.click(screen.getByTestId("guide-chat-reset"));
    fireEvent.click(screen.getByTestId("guide-chat-close"));
    expect(chat.calls).toEqual(["reset", "close"]);
  });

  it("takes a prepared question into the input once", () => {
    const chat = openPanel({ open: false, seed: "この問題を説明して" });
    chat.update({ open: true });
    expect(input()).toHaveValue("この問題を説明して");
    expect(input()).toHaveFocus();
    expect(chat.current().seed).toBeNull();
  });

  it("shows the controller's error", () => {
    openPanel({ error: "返答に失敗しました" });
    expect(screen.getByRole("alert")).toHaveTextContent("返答に失敗しました");
  });
});
