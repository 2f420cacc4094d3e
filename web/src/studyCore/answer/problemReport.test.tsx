import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryBridge, installMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { QuestionCard } from "./QuestionCard";
import { reportQuestionProblem } from "./reportQuestionProblem";

const question = {
  id: "r5-001",
  choices: [
    { key: "A", text: "finish" },
    { key: "B", text: "finished" },
  ],
  answer: "B",
  explanation: "受け身です。",
};

function withBridge() {
  const bridge = createMemoryBridge();
  const remove = installMemoryBridge(bridge);
  const appended = () =>
    [...bridge.files.values()].flatMap((text) =>
      text
        .trim()
        .split("\n")
        .map((line) => JSON.parse(line)),
    );
  return { bridge, remove, appended };
}

describe("problem report", () => {
  let remove = () => {};
  afterEach(() => remove());

  it.each([
    ["   ", null],
    ["  the key is wrong \n", "the key is wrong"],
    ["x".repeat(400), "x".repeat(300)],
  ])("stores the note %j as %j", async (note, stored) => {
    const session = withBridge();
    remove = session.remove;
    await reportQuestionProblem({ questionId: "q1", part: 5, surface: "review", reason: "typo", note });
    expect(session.appended()).toMatchObject([
      {
        context: "telemetry",
        type: "question_problem_reported",
        taskId: null,
        sessionId: null,
        payload: { questionId: "q1", part: 5, surface: "review", reason: "typo", note: stored },
      },
    ]);
  });

  it("is offered only after grading, sends the chosen reason, and keeps the form when sending fails", async () => {
    const session = withBridge();
    remove = session.remove;
    const card = (graded: boolean) => (
      <QuestionCard
        question={question}
        selected="A"
        onChoose={() => {}}
        graded={graded}
        testIdPrefix="review-choice"
        report={{ surface: "review", part: 5 }}
      />
    );
    const { rerender } = render(card(false));
    expect(screen.queryByTestId("report-open-r5-001")).toBeNull();
    rerender(card(true));

    await userEvent.click(screen.getByTestId("report-open-r5-001"));
    expect(screen.getByTestId("report-reason-r5-001-wrong_answer")).toBeChecked();
    await userEvent.click(screen.getByTestId("report-reason-r5-001-explanation"));
    await userEvent.type(screen.getByTestId("report-note-r5-001"), "解説が逆です");

    remove();
    vi.spyOn(console, "error").mockImplementation(() => {});
    await userEvent.click(screen.getByTestId("report-send-r5-001"));
    expect(await screen.findByText("報告できませんでした。もう一度お試しください。")).toBeInTheDocument();
    expect(screen.getByTestId("report-note-r5-001")).toHaveValue("解説が逆です");

    remove = installMemoryBridge(session.bridge);
    await userEvent.click(screen.getByTestId("report-send-r5-001"));
    expect(await screen.findByTestId("report-sent-r5-001")).toHaveTextContent("報告を受け付けました。");
    expect(screen.queryByTestId("report-form-r5-001")).toBeNull();
    expect(session.appended().map((record) => record.payload)).toEqual([
      { questionId: "r5-001", part: 5, surface: "review", reason: "explanation", note: "解説が逆です" },
    ]);
  });
});
