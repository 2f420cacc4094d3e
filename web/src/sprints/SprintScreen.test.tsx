import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { CurriculumGenerated } from "@/record/catalogue";
import { forgetStudyRecord, studyRecord } from "@/record/studyRecord";
import { createMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { SprintScreen } from "./SprintScreen";

function install() {
  const files = createMemoryBridge();
  const target = window as unknown as { __quillBridgeMock?: unknown };
  target.__quillBridgeMock = (command: string, args: Record<string, unknown>) => files.invoke(command, args);
  return () => delete target.__quillBridgeMock;
}

let remove = () => true;
beforeEach(() => {
  forgetStudyRecord();
  remove = install();
});
afterEach(() => {
  remove();
  forgetStudyRecord();
});

const sprint = (goal: string) => ({
  sprintIndex: 1,
  focusPart: 5,
  goal,
  tasks: [
    { label: "ドリルを 3 回", points: 3 },
    { label: "復習", points: 2 },
  ],
});

async function types() {
  return (await studyRecord().readAll()).map((event) => event.type);
}

describe("learning cycle screen", () => {
  it("reopens the sprint in progress instead of planning another, and a second check gives no more XP", async () => {
    await studyRecord().append(
      CurriculumGenerated.create({
        curriculumId: "cur-1",
        examId: "toeic-lr",
        targetScore: 730,
        sprintCount: 2,
        focusParts: [5],
        sprints: [sprint("一つ目"), sprint("二つ目")],
      }),
    );
    const first = render(<SprintScreen />);
    await waitFor(() => expect(screen.getByTestId("sprint-plan")).toBeEnabled());
    fireEvent.click(screen.getByTestId("sprint-plan"));
    expect(await screen.findByTestId("sprint-current")).toHaveTextContent("学習サイクル 1 / 2：一つ目");
    fireEvent.click(screen.getByTestId("sprint-task-0"));
    await waitFor(() => expect(screen.getByTestId("sprint-task-0")).toHaveTextContent("完了 ✅"));
    first.unmount();

    render(<SprintScreen />);
    expect(await screen.findByTestId("sprint-current")).toHaveTextContent("学習サイクル 1 / 2：一つ目");
    expect(screen.getByTestId("sprint-task-0")).toBeDisabled();
    expect(screen.getByTestId("sprint-plan")).toBeDisabled();
    expect(screen.getByTestId("sprint-xp")).toHaveTextContent("XP 3");

    fireEvent.click(screen.getByTestId("sprint-review"));
    await waitFor(() => expect(screen.getByTestId("sprint-xp")).toHaveTextContent("XP 13"));
    fireEvent.click(screen.getByTestId("sprint-review"));
    await waitFor(async () => expect((await types()).filter((type) => type === "sprint_reviewed")).toHaveLength(2));
    expect(screen.getByTestId("sprint-xp")).toHaveTextContent("XP 13");
    expect(screen.getByTestId("sprint-review-result")).toHaveTextContent("Part 5: 未達（実績 0% / 目標 20%）");
    expect((await types()).filter((type) => type === "sprint_planned")).toHaveLength(1);

    fireEvent.click(screen.getByTestId("sprint-new-cycle"));
    expect(await screen.findByText(/学習サイクル 2 \/ 2：二つ目/)).toBeInTheDocument();
  });

  it("asks for a curriculum first", async () => {
    render(<SprintScreen />);
    await waitFor(() => expect(screen.getByTestId("sprint-plan")).toBeEnabled());
    fireEvent.click(screen.getByTestId("sprint-plan"));
    expect(await screen.findByTestId("sprint-error")).toHaveTextContent("先にカリキュラムを生成してください (STEP4)。");
  });
});
