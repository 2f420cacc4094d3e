import { render, screen, within } from "@testing-library/react";
import type { EventRecord } from "@/record/eventRecord";
import { createMemoryBridge, installMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { curriculumHistory, diagnosticHistory, goalHistory, retrospectiveHistory } from "./historyEntries";
import { HistoryScreen } from "./HistoryScreen";

const event = (ts: string, context: string, type: string, payload: unknown) =>
  ({ id: `${type}-${ts}`, ts, context, type, taskId: null, sessionId: null, payload }) as EventRecord;

const choices = [
  { key: "A", text: "for" },
  { key: "B", text: "since" },
];
const diagnostic = (id: string, ts: string, userChoice: string | null) =>
  event(ts, "diagnostic", "diagnostic_result_recorded", {
    diagnosticId: id,
    examId: "toeic-lr",
    band: { low: 450, high: 550, mid: 500 },
    partAccuracy: { "7": 0.5, "5": 0.75 },
    correctCount: 9,
    answeredCount: 12,
    questions: [
      {
        part: 5,
        stem: "Worked here ---\n2019.",
        choices,
        answer: "B",
        userChoice,
        correct: userChoice === "B",
        explanation: "起点です。",
      },
    ],
  });

const record = [
  diagnostic("d1", "2025-04-01T09:30:00Z", null),
  event("2025-04-01T10:00:00Z", "diagnostic", "diagnostic_result_recorded", { diagnosticId: "broken", band: null }),
  event("2025-04-02T10:00:00Z", "goal", "goal_set", { targetScore: 700, deadline: "2025-09-30" }),
  event("2025-04-03T10:00:00Z", "goal", "goal_set", { targetScore: 750, deadline: "2025-10-31" }),
  event("2025-04-03T11:00:00Z", "goal", "goal_set", null),
  event("2025-04-04T10:00:00Z", "curriculum", "curriculum_generated", {
    curriculumId: "c1",
    examId: "toeic-lr",
    targetScore: 750,
    sprintCount: 3,
    focusParts: [5, 7],
  }),
  event("2025-04-05T10:00:00Z", "curriculum", "curriculum_generated", {
    curriculumId: "c2",
    examId: "toeic-lr",
    targetScore: 800,
    sprintCount: 2,
    focusParts: [5],
    sprints: [
      { focusPart: 5, goal: "前置詞を固める", tasks: [{ label: "ドリル 20 問" }, { label: "復習" }] },
      { focusPart: 7, goal: "速読" },
    ],
  }),
  event("2025-04-06T10:00:00Z", "sprint", "sprint_retrospective_recorded", {
    sprintId: "s1",
    keep: "毎日続いた",
    problem: "Part 7 が遅い",
    try: "時間を計る",
  }),
];

describe("history entries", () => {
  it("lists each kind newest first, skipping malformed payloads", () => {
    expect(diagnosticHistory(record).map((entry) => [entry.diagnosticId, entry.partAccuracy])).toEqual([
      [
        "d1",
        [
          { part: 5, accuracy: 0.75 },
          { part: 7, accuracy: 0.5 },
        ],
      ],
    ]);
    expect(goalHistory(record).map((entry) => entry.targetScore)).toEqual([750, 700]);
    expect(retrospectiveHistory(record).map((entry) => entry.try)).toEqual(["時間を計る"]);
    expect(curriculumHistory(record).map((entry) => [entry.curriculumId, entry.sprintCount, entry.sprints])).toEqual([
      [
        "c2",
        2,
        [
          { focusPart: 5, goal: "前置詞を固める", taskLabels: ["ドリル 20 問", "復習"] },
          { focusPart: 7, goal: "速読", taskLabels: [] },
        ],
      ],
      ["c1", 3, []],
    ]);
  });
});

describe("history screen", () => {
  let remove = () => {};
  afterEach(() => remove());

  it("rereads the record with UTC dates and the learner's answers", async () => {
    const bridge = createMemoryBridge({
      ".quill/audit/2025-04-01.jsonl": record.map((entry) => JSON.stringify(entry)).join("\n"),
    });
    remove = installMemoryBridge(bridge);
    render(<HistoryScreen />);

    const card = await screen.findByTestId("history-diag-d1");
    expect(card).toHaveTextContent("2025-04-01 09:30 · 正答 9/11（「わからない」1 問は数えていません）");
    // A skipped question is graded with nothing chosen and the right key marked.
    expect(within(card).getByTestId("histq-d1-d1-0-B")).toHaveTextContent("B. since ✓");
    expect(within(card).getByTestId("histq-d1-d1-0-A")).toHaveAttribute("aria-pressed", "false");
    expect(screen.getAllByTestId("history-goal-item")[0]).toHaveTextContent("期限 2025-10-31 · 設定 2025-04-03 10:00");
    expect(screen.getAllByTestId("history-curriculum-item")[0]).toHaveTextContent("（ドリル 20 問 / 復習）");
    expect(screen.getByTestId("history-retro-item")).toHaveTextContent("課題 Part 7 が遅い");
  });

  it("shows an error when the record cannot be read, and the empty state for an empty record", async () => {
    const bridge = createMemoryBridge({ ".quill/audit/2025-04-01.jsonl": "" });
    bridge.denied.add(".quill/audit/2025-04-01.jsonl");
    remove = installMemoryBridge(bridge);
    const { unmount } = render(<HistoryScreen />);
    expect(await screen.findByTestId("history-error")).toBeInTheDocument();
    unmount();

    bridge.denied.clear();
    render(<HistoryScreen />);
    expect(await screen.findByTestId("history-empty")).toBeInTheDocument();
  });
});
