import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { forgetStudyRecord, studyRecord } from "@/record/studyRecord";
import { appStore, patchAppState } from "@/shell/store/appStore";
import { createMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { ConversationScreen } from "./ConversationScreen";
import { SpeakingScreen } from "./SpeakingScreen";
import { TrainingScreen } from "./TrainingScreen";
import { shadowingContent } from "@/content";
import { randomDraw } from "./draw";
import { conversationHistory } from "./rolePlayChat";

type Exec = { command: string; prompt: string; resume: string | null };

/** Files in memory; each `claude_exec` takes the next scripted answer (an Error fails the call). */
function install(answers: Array<{ text: string; sessionId: string | null } | Error>) {
  const files = createMemoryBridge();
  const execs: Exec[] = [];
  window.__quillBridgeMock = (command: string, args: Record<string, unknown>) => {
    if (command !== "claude_exec" && command !== "codex_exec") return files.invoke(command, args);
    execs.push({ command, prompt: String(args.prompt), resume: (args.resume as string | null) ?? null });
    const answer = answers.shift();
    if (!answer || answer instanceof Error) throw answer ?? new Error("no answer");
    return answer;
  };
  return execs;
}

afterEach(() => {
  delete window.__quillBridgeMock;
  delete (window as { SpeechRecognition?: unknown }).SpeechRecognition;
  forgetStudyRecord();
});

async function say(text: string) {
  fireEvent.change(screen.getByTestId("conv-input"), { target: { value: text } });
  fireEvent.click(screen.getByTestId("conv-input-send"));
  await waitFor(() => expect(screen.getByTestId("conv-input-send")).toBeDisabled());
}

describe("AI conversation", () => {
  it("keeps a failure notice out of the history the AI is told and out of the feedback", async () => {
    forgetStudyRecord();
    const execs = install([
      { text: "Hi! What can I get you?", sessionId: null },
      new Error("network down"),
      { text: "One latte, coming up.", sessionId: "c-2" },
      { text: "## 良かった点\n丁寧でした", sessionId: "c-2" },
    ]);
    render(<ConversationScreen />);
    fireEvent.click(screen.getByTestId("conv-scenario-cafe"));
    expect(await screen.findByText("Hi! What can I get you?")).toBeInTheDocument();

    await say("Coffee please");
    expect(await screen.findByText(/返答に失敗しました/)).toBeInTheDocument();
    await say("A latte, please");
    await screen.findByText("One latte, coming up.");

    // No session came with the opening, so the third call tells the whole conversation again.
    const turn = execs[2];
    expect(turn.resume).toBeNull();
    expect(turn.prompt).toContain("Partner: Hi! What can I get you?\nLearner: Coffee please");
    expect(turn.prompt).not.toContain("返答に失敗しました");

    fireEvent.click(screen.getByTestId("conv-summary"));
    expect(await screen.findByTestId("conv-summary-box")).toHaveTextContent("良かった点");
    const feedback = execs[3];
    expect(feedback.resume).toBe("c-2");
    expect(feedback.prompt).toContain("Learner: A latte, please\nPartner: One latte, coming up.");
    expect(feedback.prompt).not.toContain("返答に失敗しました");

    await waitFor(async () => {
      const messages = (await studyRecord().readAll()).filter((event) => event.type === "conversation_message");
      expect(messages.map((event) => [event.payload.role, event.payload.text])).toEqual([
        ["assistant", "Hi! What can I get you?"],
        ["user", "Coffee please"],
        ["user", "A latte, please"],
        ["assistant", "One latte, coming up."],
      ]);
    });
  });

  it("after a switch to the other AI, the next turn tells the whole conversation and resumes nothing", async () => {
    const execs = install([
      { text: "Good morning!", sessionId: "c-1" },
      { text: "Nice weather.", sessionId: "c-1" },
      { text: "Indeed it is.", sessionId: "x-1" },
    ]);
    const model = appStore.get().model;
    render(<ConversationScreen />);
    fireEvent.click(screen.getByTestId("conv-scenario-small-talk"));
    await screen.findByText("Good morning!");
    await say("Morning!");
    await screen.findByText("Nice weather.");
    act(() => patchAppState({ model: "gpt:" }));
    try {
      await say("Yes, sunny");
      await screen.findByText("Indeed it is.");
    } finally {
      act(() => patchAppState({ model }));
    }
    expect(execs.map(({ command, resume }) => [command, resume])).toEqual([
      ["claude_exec", null],
      ["claude_exec", "c-1"],
      ["codex_exec", null],
    ]);
    expect(execs[1].prompt).not.toContain("Partner: Good morning!");
    expect(execs[2].prompt).toContain("Partner: Good morning!\nLearner: Morning!\nPartner: Nice weather.");
  });

  it("offers the microphone only where the web view can recognise speech, and appends what it heard", async () => {
    install([{ text: "Hello there.", sessionId: "c-1" }]);
    const started: FakeRecogniser[] = [];
    class FakeRecogniser {
      lang = "";
      interimResults = true;
      continuous = true;
      onresult: ((event: { results: Array<Array<{ transcript: string }>> }) => void) | null = null;
      onend: (() => void) | null = null;
      onerror: (() => void) | null = null;
      start() {
        started.push(this);
      }
      stop() {
        this.onend?.();
      }
    }
    (window as { SpeechRecognition?: unknown }).SpeechRecognition = FakeRecogniser;
    render(<ConversationScreen />);
    fireEvent.click(screen.getByTestId("conv-scenario-small-talk"));
    await screen.findByText("Hello there.");
    expect(screen.queryByTestId("conv-input-mic-unavailable")).toBeNull();

    fireEvent.change(screen.getByTestId("conv-input"), { target: { value: "Well," } });
    fireEvent.click(screen.getByTestId("conv-input-mic"));
    expect(started).toHaveLength(1);
    expect(started[0]).toMatchObject({ lang: "en-US", interimResults: false, continuous: false });
    expect(screen.getByTestId("conv-input-mic")).toHaveAttribute("aria-pressed", "true");
    act(() => started[0].onresult?.({ results: [[{ transcript: " it was sunny " }], [{ transcript: "." }]] }));
    act(() => started[0].onend?.());
    expect(screen.getByTestId("conv-input")).toHaveValue("Well, it was sunny .");
    expect(screen.getByTestId("conv-input-mic")).toHaveAttribute("aria-pressed", "false");
  });

  it("without a recogniser shows the notice and no microphone", async () => {
    install([{ text: "Hello there.", sessionId: "c-1" }]);
    render(<ConversationScreen />);
    fireEvent.click(screen.getByTestId("conv-scenario-phone"));
    await screen.findByText("Hello there.");
    expect(screen.queryByTestId("conv-input-mic")).toBeNull();
    expect(screen.getByTestId("conv-input-mic-unavailable")).toHaveTextContent("音声入力を使えません");
  });
});

describe("conversation pieces", () => {
  it("the history leaves notices out", () => {
    expect(
      conversationHistory([
        { role: "assistant", text: "Hi" },
        { role: "assistant", text: "failed", notice: true },
        { role: "user", text: "Hello" },
      ]),
    ).toEqual([
      { role: "assistant", text: "Hi" },
      { role: "user", text: "Hello" },
    ]);
  });

  const items = [1, 2, 3, 4, 5].map((n) => ({ id: `i${n}`, band: n <= 4 ? 1 : 2 }));
  it.each([
    ["prefers items not yet done", new Set(["i1"]), 3, ["i2", "i3", "i4"]],
    ["draws from the whole band when too few are left", new Set(["i1", "i2"]), 3, ["i1", "i2", "i3", "i4"]],
  ])("random draw %s", (_, excluded, count, allowed) => {
    const drawn = randomDraw(items, 1, count, excluded, () => 0.5);
    expect(drawn).toHaveLength(count);
    expect(drawn.every((item) => allowed.includes(item.id))).toBe(true);
    expect(new Set(drawn.map((item) => item.id)).size).toBe(count);
  });
});

describe("speaking drill", () => {
  it("records one start, eight grades and one completion whose count is only the items said right", async () => {
    install([]);
    render(<SpeakingScreen />);
    await waitFor(() => expect(screen.getByTestId("speaking-start")).toBeEnabled());
    fireEvent.click(screen.getByTestId("speaking-start"));
    const picks = ["got", "close", "miss", "got", "close", "got", "miss", "close"];
    for (const pick of picks) {
      fireEvent.click(screen.getByTestId("speaking-reveal"));
      fireEvent.click(screen.getByTestId(`speaking-${pick}`));
    }
    expect(screen.getByTestId("speaking-done")).toHaveTextContent("結果: 3/8 言えた 🎉");
    await waitFor(async () => {
      const events = (await studyRecord().readAll()).filter((event) => event.context === "speaking");
      expect(events.map((event) => event.type)).toEqual([
        "speaking_drill_started",
        ...picks.map(() => "speaking_item_graded"),
        "speaking_drill_completed",
      ]);
      expect(events.at(-1)?.payload).toEqual({ band: 1, got: 3, total: 8 });
      expect(events.slice(1, 9).map((event) => event.payload.grade)).toEqual(picks);
    });
  });
});

describe("shadowing training", () => {
  it("takes every passage of a band once through six stages, then offers the band again from the start", async () => {
    install([]);
    const passages = (await shadowingContent()).filter((passage) => passage.band === 4).length;
    render(<TrainingScreen />);
    fireEvent.click(screen.getByTestId("training-band-4"));
    // The passages are read as the screen opens; until then it cannot start.
    await waitFor(() => expect(screen.getByTestId("training-start")).toBeEnabled());
    fireEvent.click(screen.getByTestId("training-start"));
    expect(screen.getByTestId("training-translation")).toBeInTheDocument();
    // The genre reads as a word, never as its id.
    expect(screen.getByTestId("training-passage").textContent).toMatch(/B4・(会話|職場の会話|ひとり語り|アナウンス)/);
    for (let step = 0; step < passages * 6; step += 1) fireEvent.click(screen.getByTestId("training-next"));
    expect(screen.getByTestId("training-band-done")).toHaveTextContent("B4 はひと通り完了しました 🎉");
    expect(screen.queryByTestId("training-next-band")).toBeNull();

    fireEvent.click(screen.getByTestId("training-again"));
    fireEvent.click(screen.getByTestId("training-band-4"));
    fireEvent.click(screen.getByTestId("training-start"));
    expect(screen.getByTestId("training-passage")).toBeInTheDocument();

    await waitFor(async () => {
      const events = (await studyRecord().readAll()).filter((event) => event.context === "shadowing");
      const done = events.filter((event) => event.type === "shadowing_passage_completed");
      expect(new Set(done.map((event) => event.payload.passageId)).size).toBe(passages);
      expect(events.filter((event) => event.type === "shadowing_stage_completed")).toHaveLength(passages * 6);
      expect(events.filter((event) => event.type === "shadowing_session_started")).toHaveLength(passages + 1);
    });
  });
});
