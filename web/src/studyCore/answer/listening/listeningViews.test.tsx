import { fireEvent, render, screen } from "@testing-library/react";
import type { ListeningQuestion } from "@/content/schemas";
import { answerTiming } from "@/studyCore/answer/answerTiming";
import { ListeningQuestionView, ListeningSetView } from "./ListeningViews";

const listening = (id: string, part: number, extra: Partial<ListeningQuestion> = {}): ListeningQuestion => ({
  id,
  part,
  script: "W: Where is the meeting?",
  stem: `What does the woman ask? (${id})`,
  choices: [
    { key: "A", text: "In room 3." },
    { key: "B", text: "At noon." },
    { key: "C", text: "Yes, I did." },
  ],
  answer: "A",
  ...extra,
});

describe("listening views", () => {
  afterEach(() => {
    vi.restoreAllMocks();
    delete window.__quillBridgeMock;
  });

  it("hides a response question's choice texts and script until graded", () => {
    const view = (graded: boolean) => (
      <ListeningQuestionView
        question={listening("r1", 2)}
        selected="B"
        onChoose={() => {}}
        graded={graded}
        prefix="l"
      />
    );
    const { rerender } = render(view(false));
    expect(screen.getByTestId("l-choice-r1-A")).toHaveTextContent("(A)");
    expect(screen.getByText(/発言と 3 つの応答を聞き/)).toBeInTheDocument();
    expect(screen.queryByTestId("l-script-r1")).toBeNull();
    rerender(view(true));
    expect(screen.getByTestId("l-choice-r1-A")).toHaveTextContent("A. In room 3. ✓");
    expect(screen.getByTestId("l-script-r1")).toHaveTextContent("読み上げた文を見る");
  });

  it.each([
    ["a stored picture", async () => "data:image/png;base64,AAAA", "img"],
    ["a stored picture that cannot be read", async () => Promise.reject("missing"), "写真を読み込めませんでした。"],
  ])("shows %s of a photo question through the shell's picture reader", async (_, read, expected) => {
    const calls: unknown[] = [];
    window.__quillBridgeMock = (command, args) => {
      calls.push([command, args]);
      return read();
    };
    const question = listening("p1", 1, { imagePath: ".quill/images/p1.png" });
    render(
      <ListeningQuestionView question={question} selected={undefined} onChoose={() => {}} graded={false} prefix="l" />,
    );
    expect(screen.getByTestId("l-image-p1")).toHaveAttribute("aria-busy", "true");
    if (expected === "img") expect((await screen.findByRole("img")).getAttribute("src")).toMatch(/^data:image\/png/);
    else expect(await screen.findByText(expected)).toBeInTheDocument();
    expect(calls).toEqual([["read_image_data_url", { path: ".quill/images/p1.png" }]]);
  });

  it("plays a set once for all its questions, numbered on from the first number", () => {
    const played = vi.spyOn(answerTiming, "markPlayed");
    vi.stubGlobal("speechSynthesis", {
      getVoices: () => [],
      speak: () => {},
      cancel: () => {},
      addEventListener() {},
      removeEventListener() {},
    });
    vi.stubGlobal("SpeechSynthesisUtterance", class {});
    const set = [listening("s1", 3, { setId: "set", setNo: 1 }), listening("s2", 3, { setId: "set", setNo: 2 })];
    render(
      <ListeningSetView questions={set} answers={{}} onChoose={() => {}} graded={false} prefix="l" firstNumber={4} />,
    );
    expect(screen.getByTestId("l-set-set")).toHaveTextContent("Part 3・会話（設問 2 問）");
    expect(screen.getByText("5.")).toBeInTheDocument();
    fireEvent.click(screen.getByTestId("l-play-set-set-play"));
    expect(played.mock.calls.map(([id]) => id)).toEqual(["s1", "s2"]);
    vi.unstubAllGlobals();
  });
});
