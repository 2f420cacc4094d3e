import { render, screen } from "@testing-library/react";
import { createMemoryBridge, installMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { ProgressScreen } from "./ProgressScreen";
import { sparklinePath, sparklinePoints } from "./ScoreSparkline";

const line = (ts: string, context: string, type: string, payload: object) =>
  JSON.stringify({ id: `${type}-${ts}`, ts, context, type, taskId: null, sessionId: null, payload });
const answers = (skill: string, pattern: boolean[]) =>
  pattern.map((correct, i) => ({ questionId: `${skill}-${i}`, part: 5, skill, band: 2, correct }));

function seed(lines: string[]) {
  const bridge = createMemoryBridge({ ".quill/audit/2025-04-01.jsonl": lines.join("\n") });
  return { bridge, remove: installMemoryBridge(bridge) };
}

describe("score sparkline", () => {
  it.each([
    [[500, 600, 550], "M6.0,54.0 L130.0,6.0 L254.0,30.0"],
    [[600, 600], "M6.0,54.0 L254.0,54.0"],
  ])("mids %j draw %s", (mids, path) => {
    expect(sparklinePath(sparklinePoints(mids.map((mid) => ({ mid }))))).toBe(path);
  });
});

describe("progress screen", () => {
  let remove = () => {};
  afterEach(() => remove());

  it("sums up a seeded record", async () => {
    remove = seed([
      line("2025-04-01T01:00:00Z", "scoring", "estimated_score_computed", {
        diagnosticId: "d1",
        examId: "toeic-lr",
        low: 450,
        high: 550,
        mid: 500,
        confidence: 0.5,
      }),
      line("2025-04-01T01:00:00Z", "scoring", "diagnostic_graded", {
        diagnosticId: "d1",
        correctCount: 6,
        answeredCount: 12,
        partAccuracy: { "7": 0.4, "5": 0.856 },
      }),
      line("2025-04-01T02:00:00Z", "study", "study_test_graded", { testId: "s-5", correctCount: 7, questionCount: 8 }),
      line("2025-04-01T02:00:00Z", "study", "study_answers_recorded", {
        surface: "study",
        answers: [...answers("preposition", [true, false, false]), ...answers("tense-voice", [true, true, true])],
      }),
      line("2025-04-01T03:00:00Z", "scoring", "estimated_score_computed", {
        diagnosticId: "d2",
        examId: "toeic-lr",
        low: 550,
        high: 650,
        mid: 600,
        confidence: 0.6,
      }),
      line("2025-04-01T04:00:00Z", "report", "exam_result_reported", {
        taken: true,
        kind: "mock",
        score: 580,
        takenOn: null,
        note: "",
      }),
      line("2025-04-01T05:00:00Z", "report", "exam_result_reported", {
        taken: true,
        kind: "official",
        score: 620,
        takenOn: "2025-03-30",
        note: "",
      }),
      line("2025-04-01T06:00:00Z", "report", "exam_result_reported", {
        taken: false,
        kind: "official",
        score: 900,
        takenOn: null,
        note: "",
      }),
    ]).remove;
    render(<ProgressScreen onNavigate={() => {}} />);

    expect(await screen.findByTestId("progress-score")).toHaveTextContent("目安 550〜650 点");
    expect(screen.getByTestId("progress-score")).toHaveTextContent("推定スコア (mid) の推移 · 2 回分");
    expect(screen.getByTestId("score-sparkline")).toBeInTheDocument();
    expect(screen.getByTestId("progress-tests")).toHaveTextContent("2 回");
    expect(screen.getByTestId("progress-questions")).toHaveTextContent("20 問");
    expect(screen.getByTestId("progress-accuracy")).toHaveTextContent("65%");
    expect(screen.getByTestId("progress-weak")).toHaveTextContent("Part 5・前置詞 正答率 33%（直近 3 問）");
    expect(screen.getByTestId("progress-weak")).not.toHaveTextContent("時制と態");
    expect(screen.getAllByTestId("progress-reported-item").map((row) => row.textContent)).toEqual([
      "公式 · 2025-03-30620 点",
      "模試580 点",
    ]);
    expect(screen.getByTestId("progress-part-5")).toHaveTextContent("86%");
    expect(screen.getByTestId("progress-part-7")).toHaveTextContent("40%");
  });

  it("is not empty with reported results alone, and shows no chart for one score", async () => {
    remove = seed([
      line("2025-04-01T04:00:00Z", "report", "exam_result_reported", {
        taken: true,
        kind: "mock",
        score: 580,
        takenOn: null,
        note: "",
      }),
    ]).remove;
    render(<ProgressScreen />);
    expect(await screen.findByTestId("progress-reported")).toBeInTheDocument();
    expect(screen.getByTestId("progress-tests")).toHaveTextContent("0 回");
    expect(screen.getByTestId("progress-accuracy")).toHaveTextContent("—");
    expect(screen.queryByTestId("score-sparkline")).toBeNull();
  });

  it("shows an error, not the empty state, when the record cannot be read", async () => {
    const seeded = seed([]);
    seeded.bridge.denied.add(".quill/audit/2025-04-01.jsonl");
    remove = seeded.remove;
    render(<ProgressScreen />);
    expect(await screen.findByTestId("progress-error")).toBeInTheDocument();
    expect(screen.queryByText("まだ採点データがありません")).toBeNull();
  });
});
