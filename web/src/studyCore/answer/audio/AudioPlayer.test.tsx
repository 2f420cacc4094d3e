import { act, fireEvent, render, screen } from "@testing-library/react";
import { AudioPlayer } from "./AudioPlayer";

class FakeUtterance {
  voice: unknown = null;
  lang = "";
  rate = 1;
  onend: (() => void) | null = null;
  onerror: ((event: { error: string }) => void) | null = null;
  constructor(readonly text: string) {}
}

function installSpeech(voices: Array<{ lang: string; name: string }>) {
  const spoken: FakeUtterance[] = [];
  const speech = {
    getVoices: () => voices.map((voice) => ({ ...voice, localService: true, default: false })),
    speak: (utterance: FakeUtterance) => spoken.push(utterance),
    cancel: vi.fn(),
    addEventListener: () => {},
    removeEventListener: () => {},
  };
  vi.stubGlobal("speechSynthesis", speech);
  vi.stubGlobal("SpeechSynthesisUtterance", FakeUtterance);
  return { spoken, speech };
}

describe("audio player", () => {
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it("reads the script at the chosen speed and, in shadowing, repeats after a pause until stopped", () => {
    vi.useFakeTimers();
    const { spoken } = installSpeech([
      { lang: "fr-FR", name: "Amélie" },
      { lang: "en-GB", name: "Daniel" },
    ]);
    const onPlay = vi.fn();
    render(<AudioPlayer testId="p" script={"W: Hello there.\nM: Hi!"} onPlay={onPlay} />);
    expect(screen.getByTestId("p")).toHaveTextContent("🔈 読み上げ");

    fireEvent.click(screen.getByTestId("p-speed"));
    expect(screen.getByTestId("p-speed")).toHaveTextContent("速め（1.25×）");
    fireEvent.click(screen.getByTestId("p-shadow"));
    expect(screen.getByTestId("p-shadow")).toHaveTextContent("🔁 シャドーイング ON");
    fireEvent.click(screen.getByTestId("p-play"));
    expect(onPlay).toHaveBeenCalledTimes(1);
    expect(spoken[0]).toMatchObject({ text: "Hello there. Hi!", rate: 1.25, lang: "en-US", voice: { name: "Daniel" } });
    expect(screen.getByTestId("p-play")).toHaveTextContent("⏸ 停止");

    act(() => {
      vi.advanceTimersByTime(500);
      spoken[0].onend?.();
    });
    act(() => {
      vi.advanceTimersByTime(1_199);
    });
    expect(spoken).toHaveLength(1);
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(spoken).toHaveLength(2);

    fireEvent.click(screen.getByTestId("p-play"));
    act(() => {
      spoken[1].onerror?.({ error: "canceled" });
      vi.advanceTimersByTime(10_000);
    });
    expect(spoken).toHaveLength(2);
    expect(screen.getByTestId("p-play")).toHaveTextContent("▶ 再生");
  });

  it("keeps playing from the start when the utterance it cancelled reports its end", () => {
    const { spoken } = installSpeech([{ lang: "en-US", name: "Samantha" }]);
    render(<AudioPlayer testId="p" script="Hello." />);
    fireEvent.click(screen.getByTestId("p-play"));
    fireEvent.click(screen.getByTestId("p-again"));
    act(() => spoken[0].onerror?.({ error: "interrupted" }));
    expect(screen.getByTestId("p-play")).toHaveTextContent("⏸ 停止");
    act(() => spoken[1].onend?.());
    expect(screen.getByTestId("p-play")).toHaveTextContent("▶ 再生");
  });

  it.each([
    ["refuses to play", "refused"],
    ["reports an error", "error"],
    ["is aborted", "abort"],
  ] as const)("reads the script aloud with a notice when the recorded audio %s", async (_, failure) => {
    const { spoken } = installSpeech([{ lang: "en-US", name: "Samantha" }]);
    vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(() =>
      failure === "refused" ? Promise.reject(new DOMException("denied", "NotAllowedError")) : Promise.resolve(),
    );
    vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => {});
    const { container } = render(<AudioPlayer testId="p" audioUrl="https://storage.test/a.mp3" script="M: Hello." />);
    expect(screen.getByTestId("p")).toHaveTextContent("🎧 AI 音声");
    fireEvent.click(screen.getByTestId("p-play"));
    if (failure !== "refused") fireEvent(container.querySelector("audio")!, new Event(failure));
    await vi.waitFor(() => expect(spoken).toHaveLength(1));
    expect(spoken[0].text).toBe("Hello.");
    expect(screen.getByTestId("p-notice")).toHaveTextContent(
      "AI 音声を再生できなかったので、端末の読み上げで流します。",
    );
    expect(screen.getByTestId("p")).toHaveTextContent("🔈 読み上げ");
    expect(screen.getByTestId("p-play")).toHaveTextContent("⏸ 停止");
    act(() => spoken[0].onend?.());
    expect(screen.getByTestId("p-play")).toHaveTextContent("▶ 再生");
  });

  it("says where to add an English voice when the system has none", () => {
    const { spoken } = installSpeech([{ lang: "fr-FR", name: "Amélie" }]);
    render(<AudioPlayer testId="p" script="Hello." />);
    fireEvent.click(screen.getByTestId("p-play"));
    expect(spoken).toHaveLength(0);
    expect(screen.getByTestId("p-notice")).toHaveTextContent("英語の読み上げ音声が");
    expect(screen.getByTestId("p-play")).toHaveTextContent("▶ 再生");
  });
});
