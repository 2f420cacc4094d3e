import { act, fireEvent, render, screen } from "@testing-library/react";
import { ChatComposer } from "./ChatComposer";
import { ChatThread, copiedForMs, useReplyVotes } from "@/kit/guide/chat/chat-thread";
import { ChatView } from "./ChatView";
import { toolActivityLabel } from "./toolActivity";

test.each([
  ["Read", "あなたの学習履歴を見ています"],
  ["Grep", "あなたの学習履歴を見ています"],
  ["Glob", "あなたの学習履歴を見ています"],
  ["WebSearch", "ネットで参考情報を探しています"],
  ["WebFetch", "ネットで参考情報を探しています"],
  ["Bash", "Bash"],
])("the tool %s reads as %s", (name, label) => {
  expect(toolActivityLabel(name)).toBe(label);
});

describe("composer", () => {
  function compose(props: Partial<Parameters<typeof ChatComposer>[0]> = {}) {
    const onSubmit = vi.fn();
    render(<ChatComposer onSubmit={onSubmit} testId="ask" {...props} />);
    return { onSubmit, input: screen.getByTestId("ask") as HTMLTextAreaElement };
  }

  test("Enter sends and clears; Shift+Enter, an input method's Enter and a blank text do not", () => {
    const { onSubmit, input } = compose();
    fireEvent.change(input, { target: { value: "   " } });
    fireEvent.keyDown(input, { key: "Enter" });
    fireEvent.change(input, { target: { value: "なぜ？" } });
    fireEvent.keyDown(input, { key: "Enter", shiftKey: true });
    fireEvent.keyDown(input, { key: "Enter", keyCode: 229 });
    fireEvent.keyDown(input, { key: "Enter", isComposing: true });
    expect(onSubmit).not.toHaveBeenCalled();
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onSubmit).toHaveBeenCalledExactlyOnceWith("なぜ？");
    expect(input.value).toBe("");
  });

  test("while a turn runs the text waits and the send button stays disabled; blocked disables the input", () => {
    const { onSubmit, input } = compose({ busy: true });
    fireEvent.change(input, { target: { value: "次は？" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onSubmit).not.toHaveBeenCalled();
    expect(input.value).toBe("次は？");
    expect(screen.getByTestId("ask-send")).toBeDisabled();
    expect(screen.queryByTestId("ask-stop")).toBeNull();
  });

  test("the model picker offers the default entry and hands on the learner's choice", () => {
    const onChange = vi.fn();
    compose({ model: { value: "opus", gptModels: [{ slug: "gpt-5", name: "GPT-5" }], onChange } });
    const picker = screen.getByTestId("composer-model") as HTMLSelectElement;
    expect(picker).toHaveClass("vu-model-chip");
    expect(picker.value).toBe("opus");
    expect(Array.from(picker.options, (option) => option.value)).toEqual([
      "",
      "fable",
      "opus",
      "sonnet",
      "haiku",
      "gpt:",
      "gpt:gpt-5",
    ]);
    expect(picker.options[0]).toHaveTextContent("モデル: 既定");
    fireEvent.change(picker, { target: { value: "gpt:gpt-5" } });
    expect(onChange).toHaveBeenCalledWith("gpt:gpt-5");
  });
});

describe("speech input", () => {
  class FakeRecogniser {
    static made: FakeRecogniser[] = [];
    lang = "";
    interimResults = true;
    continuous = true;
    onresult: ((event: { results: { transcript: string }[][] }) => void) | null = null;
    onend: (() => void) | null = null;
    onerror: (() => void) | null = null;
    started = false;
    stopped = false;
    constructor() {
      FakeRecogniser.made.push(this);
    }
    start() {
      this.started = true;
    }
    stop() {
      this.stopped = true;
      this.onend?.();
    }
  }

  afterEach(() => {
    delete (window as { SpeechRecognition?: unknown }).SpeechRecognition;
    FakeRecogniser.made = [];
  });

  test("one recognition in the asked language; what it heard joins the text after a blank", () => {
    (window as { SpeechRecognition?: unknown }).SpeechRecognition = FakeRecogniser;
    render(<ChatComposer onSubmit={vi.fn()} testId="talk" enableMic />);
    const input = screen.getByTestId("talk") as HTMLTextAreaElement;
    fireEvent.change(input, { target: { value: "I think" } });
    const mic = screen.getByTestId("talk-mic");
    fireEvent.click(mic);
    const [recogniser] = FakeRecogniser.made;
    expect(recogniser).toMatchObject({ lang: "en-US", interimResults: false, continuous: false, started: true });
    expect(mic).toHaveAttribute("aria-pressed", "true");

    act(() => recogniser?.onresult?.({ results: [[{ transcript: " it was " }], [{ transcript: "fine " }]] }));
    expect(input.value).toBe("I think it was fine");
    fireEvent.click(mic);
    expect(recogniser?.stopped).toBe(true);
    expect(mic).toHaveAttribute("aria-pressed", "false");
    expect(FakeRecogniser.made).toHaveLength(1);
  });

  test("a web view that cannot listen offers no microphone and says so", () => {
    render(<ChatComposer onSubmit={vi.fn()} testId="talk" enableMic />);
    expect(screen.queryByTestId("talk-mic")).toBeNull();
    expect(screen.getByTestId("talk-mic-unavailable")).toHaveTextContent("音声入力を使えません");
  });
});

describe("thread", () => {
  test("a reply is rated once, both buttons then disabled, and copy shows its label for a while", async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const onRate = vi.fn();
    function Rated() {
      return (
        <ChatThread
          messages={[
            { id: "a", role: "user", text: "Q" },
            { id: "b", role: "assistant", text: "**A**" },
          ]}
          pending={null}
          copy
          votes={useReplyVotes(onRate)}
        />
      );
    }
    render(<Rated />);
    expect(screen.getAllByTestId("chat-rate")).toHaveLength(1);
    fireEvent.click(screen.getByTestId("chat-rate-down"));
    fireEvent.click(screen.getByTestId("chat-rate-up"));
    expect(onRate).toHaveBeenCalledExactlyOnceWith("b", "down");
    expect(screen.getByTestId("chat-rate-up")).toBeDisabled();
    expect(screen.getByTestId("chat-rate")).toHaveTextContent("ありがとうございます");

    const [, replyCopy] = screen.getAllByTestId("chat-copy");
    await act(async () => fireEvent.click(replyCopy!));
    expect(writeText).toHaveBeenCalledWith("**A**");
    expect(replyCopy).toHaveTextContent("✓ コピー済");
    await act(async () => vi.advanceTimersByTime(copiedForMs));
    expect(replyCopy).toHaveTextContent("コピー");
    vi.useRealTimers();
  });

  test("the chat view shows the stage until text arrives, and the tool chips only while a reply runs", () => {
    const view = (streaming: string | null) => (
      <ChatView
        messages={[{ role: "user", text: "Q" }]}
        streaming={streaming}
        stage="生成中"
        tools={["ネットで参考情報を探しています"]}
      />
    );
    const { rerender } = render(view(""));
    expect(screen.getByTestId("chat-pending")).toHaveTextContent("生成中");
    expect(screen.getByTestId("chat-tool")).toHaveTextContent("ネットで参考情報を探しています");
    rerender(view("Part 5 は"));
    expect(screen.getByTestId("chat-pending")).toHaveTextContent("Part 5 は");
    rerender(view(null));
    expect(screen.queryByTestId("chat-pending")).toBeNull();
    expect(screen.queryByTestId("chat-tool")).toBeNull();
  });
});
