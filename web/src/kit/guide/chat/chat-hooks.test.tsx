import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { useStickToBottom } from "./use-stick-to-bottom";
import { useSpeechInput, type SpeechRecogniser } from "./use-speech-input";

describe("useStickToBottom", () => {
  // jsdom lays nothing out, so the scroll box reports the sizes the test gives it.
  const box = { scrollHeight: 1000, clientHeight: 400, scrollTop: 600 };

  function Transcript({ lines }: { lines: number }) {
    const { ref, onScroll, below, jump } = useStickToBottom(String(lines));
    return (
      <>
        <div
          data-testid="body"
          onScroll={onScroll}
          ref={(element) => {
            if (!element) return;
            Object.defineProperty(element, "scrollHeight", { get: () => box.scrollHeight, configurable: true });
            Object.defineProperty(element, "clientHeight", { get: () => box.clientHeight, configurable: true });
            Object.defineProperty(element, "scrollTop", {
              get: () => box.scrollTop,
              set: (value: number) => (box.scrollTop = Math.min(value, box.scrollHeight - box.clientHeight)),
              configurable: true,
            });
            element.scrollTo = ((options: ScrollToOptions) =>
              (element.scrollTop = options.top ?? 0)) as typeof element.scrollTo;
            ref.current = element;
          }}
        />
        <span data-testid="below">{String(below)}</span>
        <button type="button" onClick={jump}>
          jump
        </button>
      </>
    );
  }

  it("follows growing content until the learner scrolls up, and jump resumes following", () => {
    Object.assign(box, { scrollHeight: 1000, scrollTop: 600 });
    const { rerender } = render(<Transcript lines={1} />);
    box.scrollHeight = 1200;
    rerender(<Transcript lines={2} />);
    expect(box.scrollTop).toBe(800);

    // 79 px from the bottom still counts as following; 80 does not.
    box.scrollTop = 721;
    fireEvent.scroll(screen.getByTestId("body"));
    expect(screen.getByTestId("below")).toHaveTextContent("false");
    box.scrollTop = 720;
    fireEvent.scroll(screen.getByTestId("body"));
    expect(screen.getByTestId("below")).toHaveTextContent("true");

    box.scrollHeight = 1500;
    rerender(<Transcript lines={3} />);
    expect(box.scrollTop).toBe(720);
    expect(screen.getByTestId("below")).toHaveTextContent("true");

    fireEvent.click(screen.getByText("jump"));
    expect(box.scrollTop).toBe(1100);
    expect(screen.getByTestId("below")).toHaveTextContent("false");
  });
});

describe("useSpeechInput", () => {
  let made: FakeRecogniser[] = [];
  let failStart = false;

  class FakeRecogniser implements SpeechRecogniser {
    lang = "";
    interimResults = true;
    continuous = true;
    onresult: SpeechRecogniser["onresult"] = null;
    onend: SpeechRecogniser["onend"] = null;
    onerror: SpeechRecogniser["onerror"] = null;
    stopped = false;
    constructor() {
      made.push(this);
    }
    start() {
      if (failStart) throw new Error("not allowed");
    }
    stop() {
      this.stopped = true;
    }
  }

  beforeEach(() => {
    made = [];
    failStart = false;
  });
  afterEach(() => {
    delete (window as { webkitSpeechRecognition?: unknown }).webkitSpeechRecognition;
  });

  const install = () =>
    Object.assign(window, { webkitSpeechRecognition: FakeRecogniser as unknown as new () => SpeechRecogniser });

  it("recognises once in the given language and hands over the joined, trimmed text", () => {
    install();
    const heard: string[] = [];
    const { result } = renderHook(() => useSpeechInput("en-US", (text) => heard.push(text)));
    expect(result.current.supported).toBe(true);
    act(() => result.current.toggle());
    const [recogniser] = made;
    expect(recogniser).toMatchObject({ lang: "en-US", interimResults: false, continuous: false });
    expect(result.current.listening).toBe(true);

    act(() => recogniser.onresult!({ results: [[{ transcript: " I have " }], [{ transcript: "been there " }]] }));
    act(() => recogniser.onresult!({ results: [[{ transcript: "  " }]] }));
    expect(heard).toEqual(["I have been there"]);

    act(() => result.current.toggle());
    expect(recogniser.stopped).toBe(true);
    expect(result.current.listening).toBe(true);
    act(() => recogniser.onend!());
    expect(result.current.listening).toBe(false);
  });

  it("stays idle when recognition is missing, fails to start or reports an error", () => {
    const missing = renderHook(() => useSpeechInput("ja-JP", () => {}));
    expect(missing.result.current.supported).toBe(false);
    act(() => missing.result.current.toggle());
    expect(missing.result.current.listening).toBe(false);

    install();
    failStart = true;
    const { result } = renderHook(() => useSpeechInput("ja-JP", () => {}));
    act(() => result.current.toggle());
    expect(result.current.listening).toBe(false);

    failStart = false;
    act(() => result.current.toggle());
    expect(result.current.listening).toBe(true);
    act(() => made[1].onerror!());
    expect(result.current.listening).toBe(false);
  });
});
