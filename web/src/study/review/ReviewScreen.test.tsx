import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryBridge, installMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { pageContextStore } from "@/content/pageContext/pageContext";
import { GradeBar } from "@/studyCore/answer/GradeBar";
import { ReviewScreen } from "./ReviewScreen";

process.env.TZ = "Asia/Tokyo";

const DAY_FILE = ".quill/audit/2026-01-05.jsonl";
const recordedLine = (id: string, answer: string) =>
  JSON.stringify({
    id: `rec-${id}`,
    ts: "2026-01-05T10:00:00Z",
    context: "review",
    type: "review_item_recorded",
    taskId: null,
    sessionId: null,
    payload: {
      source: "study",
      question: {
        id,
        part: 5,
        stem: `The report was ___ on time (${id}).`,
        choices: [
          { key: "A", text: "finish" },
          { key: "B", text: "finished" },
        ],
        answer,
        explanation: "受け身です。",
        skill: "tense-voice",
        difficulty: 2,
      },
    },
  });

function seed(lines: string[]) {
  const bridge = createMemoryBridge({ [DAY_FILE]: `${lines.join("\n")}\n` });
  return { bridge, remove: installMemoryBridge(bridge) };
}

const writtenRecords = (bridge: ReturnType<typeof createMemoryBridge>) =>
  [...bridge.files.entries()]
    .filter(([path]) => path !== DAY_FILE)
    .flatMap(([, text]) =>
      text
        .trim()
        .split("\n")
        .map((line) => JSON.parse(line)),
    );

describe("review screen", () => {
  let remove = () => {};
  afterEach(() => remove());

  it("grades the answered questions once under a double press and leaves the rest due", async () => {
    const seeded = seed([recordedLine("q1", "B"), recordedLine("q2", "A"), recordedLine("q3", "A")]);
    remove = seeded.remove;
    render(<ReviewScreen />);
    expect(await screen.findByTestId("review-due-count")).toHaveTextContent("3");

    await userEvent.click(screen.getByTestId("review-choice-q1-B"));
    await userEvent.click(screen.getByTestId("review-choice-q2-B"));
    await userEvent.click(screen.getByTestId("review-grade"));
    const yes = screen.getByTestId("review-grade-confirm-yes");
    expect(screen.getByTestId("review-grade-confirm")).toHaveTextContent("未回答が 1 問あります。");
    act(() => {
      fireEvent.click(yes);
      fireEvent.click(screen.queryByTestId("review-grade-confirm-yes") ?? yes);
      fireEvent.click(screen.getByTestId("review-grade"));
    });

    expect(await screen.findByTestId("review-result")).toHaveTextContent(
      "結果: 1/3 正解（未回答 1 問は次回の復習に残ります）",
    );
    const written = writtenRecords(seeded.bridge);
    expect(written.map((record) => `${record.type}:${record.payload.questionId ?? record.payload.surface}`)).toEqual([
      "study_answers_recorded:review",
      "review_item_graded:q1",
      "review_item_graded:q2",
    ]);
    expect(screen.getByTestId("review-choice-q1-B")).toHaveTextContent("B. finished ✓");
    expect(screen.getByTestId("review-choice-q2-B")).toHaveTextContent("B. finished ✗");
    expect(screen.getByTestId("explanation-q1")).toHaveTextContent("💡 受け身です。");
    expect(screen.getByTestId("report-open-q1")).toHaveTextContent("この問題おかしい？");

    await userEvent.click(screen.getByTestId("review-continue"));
    // q1 moved to box 1 (due tomorrow); the wrong q2 and the unanswered q3 are due again at once.
    await waitFor(() => expect(screen.getByTestId("review-due-count")).toHaveTextContent("2"));
    expect(screen.queryByTestId("review-choice-q1-A")).toBeNull();
  });

  it("shows an error with retry, not an empty review, when the study record cannot be read", async () => {
    const seeded = seed([recordedLine("q1", "B")]);
    remove = seeded.remove;
    seeded.bridge.denied.add(DAY_FILE);
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(<ReviewScreen />);
    expect(await screen.findByTestId("review-error")).toBeInTheDocument();
    expect(screen.queryByTestId("review-empty")).toBeNull();

    seeded.bridge.denied.clear();
    await userEvent.click(screen.getByTestId("review-retry"));
    expect(await screen.findByTestId("review-due-count")).toHaveTextContent("1");
  });

  it("notes the units left for tomorrow, the questions held for the band, and the listening ones without sound", async () => {
    const estimate = JSON.stringify({
      id: "est",
      ts: "2026-01-05T09:00:00Z",
      context: "scoring",
      type: "estimated_score_computed",
      taskId: null,
      sessionId: null,
      payload: { diagnosticId: "d", examId: "toeic-lr", low: 250, high: 350, mid: 300, confidence: 0.4 },
    });
    const due = ["q1", "q2", "q3", "q4", "q5", "q6", "q7"].map((id) => recordedLine(id, "B"));
    const hard = recordedLine("hard", "B").replace('"difficulty":2', '"difficulty":3');
    const mute = recordedLine("mute", "B").replace('"part":5', '"part":3');
    remove = seed([estimate, ...due, hard, mute]).remove;
    render(<ReviewScreen />);
    expect(await screen.findByTestId("review-deferred")).toHaveTextContent(
      "復習は 1 日 5 問までです。残りの 2 問は明日以降に出します（同じ会話の設問はまとめて 1 問と数えます）。",
    );
    expect(screen.getByTestId("review-held")).toHaveTextContent("今の帯より難しい 1 問は、帯が上がったら出します。");
    expect(screen.getByTestId("review-dropped")).toHaveTextContent(
      "この問題は音声がないため、復習から外しました（1 問）。",
    );
    expect(screen.getByTestId("review-due-count")).toHaveTextContent("5");
  });

  it("says there is nothing to review on an empty record", async () => {
    remove = seed([]).remove;
    const onNavigate = vi.fn();
    render(<ReviewScreen onNavigate={onNavigate} />);
    await userEvent.click(await screen.findByTestId("review-go-quick"));
    expect(screen.getByTestId("review-empty")).toHaveTextContent("今日の復習はありません");
    expect(onNavigate).toHaveBeenCalledWith("quick");
  });

  it("publishes its questions for the tutor as they are answered and graded, and clears them on close", async () => {
    remove = seed([recordedLine("q1", "B"), recordedLine("q2", "A")]).remove;
    const { unmount } = render(<ReviewScreen />);
    await screen.findByTestId("review-due-count");
    await userEvent.click(screen.getByTestId("review-choice-q2-B"));
    const statuses = () =>
      pageContextStore.get()?.items.map((item) => `${item.label} ${item.status} ${item.picked ?? "-"}`);
    expect(pageContextStore.get()?.mode).toBe("practice");
    expect(statuses()).toEqual(["問 1・Part 5 unanswered -", "問 2・Part 5 answered (B)"]);

    await userEvent.click(screen.getByTestId("review-grade"));
    await userEvent.click(screen.getByTestId("review-grade-confirm-yes"));
    await screen.findByTestId("review-result");
    expect(statuses()).toEqual(["問 1・Part 5 graded -", "問 2・Part 5 graded (B)"]);

    unmount();
    expect(pageContextStore.get()).toBeNull();
  });
});

describe("grade bar", () => {
  it.each([
    [0, 5, "1 問以上答えると採点できます", true],
    [3, 5, "3 / 5 問 回答済み", false],
  ])("with %i of %i answered says %s", (answered, total, text, disabled) => {
    render(<GradeBar answered={answered} total={total} onGrade={() => {}} testId="g" />);
    expect(screen.getByTestId("g-count")).toHaveTextContent(text);
    expect(screen.getByTestId("g").hasAttribute("disabled")).toBe(disabled);
  });

  it("grades at once when all are answered, and goes back without grading from the confirmation", async () => {
    const onGrade = vi.fn();
    const { rerender } = render(<GradeBar answered={2} total={3} onGrade={onGrade} testId="g" />);
    await userEvent.click(screen.getByTestId("g"));
    await userEvent.click(screen.getByTestId("g-confirm-no"));
    expect(screen.queryByTestId("g-confirm")).toBeNull();
    rerender(<GradeBar answered={3} total={3} onGrade={onGrade} testId="g" />);
    await userEvent.click(screen.getByTestId("g"));
    expect(onGrade).toHaveBeenCalledTimes(1);
  });
});
