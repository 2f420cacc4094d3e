import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryBridge, installMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { HomeScreen } from "./HomeScreen";

process.env.TZ = "Asia/Tokyo";

const line = (id: string, ts: string, context: string, type: string, payload: object) =>
  JSON.stringify({ id, ts, context, type, taskId: null, sessionId: null, payload });

const placement = line("p1", "2026-01-04T10:00:00Z", "diagnostic", "placement_completed", {
  placementId: "p1",
  examId: "toeic-lr",
  purpose: null,
  answeredCount: 12,
  correctCount: 8,
  theta: 0.2,
  se: 0.4,
  score: { low: 480, high: 560, mid: 520 },
  cefr: "A2",
  course: "starter",
  areas: {},
  focus: { area: "grammar", skill: "tense-voice" },
  stoppedEarly: false,
});
// 08:30 on 5 Jan in Tokyo; the local day began at 15:00 UTC on 4 Jan.
const now = new Date("2026-01-04T23:30:00Z");

describe("home screen", () => {
  let remove = () => {};
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(now);
  });
  afterEach(() => {
    remove();
    vi.useRealTimers();
  });

  it("shows today's menu with its done marks, the level and the streak from the record", async () => {
    const bridge = createMemoryBridge({
      ".quill/audit/2026-01-04.jsonl": [
        placement,
        // Before local midnight: yesterday's work.
        line("a1", "2026-01-04T14:00:00Z", "study", "study_answers_recorded", { surface: "study", answers: [] }),
        line("a2", "2026-01-04T16:00:00Z", "study", "study_answers_recorded", { surface: "weakness", answers: [] }),
        line("t1", "2026-01-04T16:00:00Z", "study", "study_test_graded", {
          testId: "w-1",
          correctCount: 4,
          questionCount: 6,
        }),
      ].join("\n"),
    });
    remove = installMemoryBridge(bridge);
    const navigate = vi.fn();
    render(<HomeScreen onNavigate={navigate} />);

    const menu = await screen.findByTestId("home-menu");
    expect(menu).toHaveAttribute("data-course", "starter");
    expect(screen.getByTestId("home-menu-progress")).toHaveTextContent("15 分 ・ 1/4 済み");
    expect(screen.getByTestId("home-menu-study")).toHaveAttribute("data-done", "false");
    expect(screen.getByTestId("home-menu-weakness")).toHaveAttribute("data-done", "true");
    expect(screen.getByTestId("home-menu-weakness")).toHaveTextContent("伸ばしどころ: 文法（時制と態）");
    expect(within(screen.getByTestId("home-menu-study")).getByTestId("home-menu-next")).toHaveTextContent("次はこれ →");
    // Day number of the local midnight is odd here, so the fourth item is the speaking drill.
    expect(screen.getByTestId("home-menu-speaking")).toBeInTheDocument();
    expect(screen.queryByTestId("home-placement")).toBeNull();

    expect(screen.getByTestId("home-level-cefr")).toHaveTextContent("A2");
    expect(screen.getByTestId("home-level-detail")).toHaveTextContent("TOEIC 推定 480〜560 点");
    expect(screen.getByTestId("streak-goal")).toHaveTextContent("6/10問（あと 4問）");
    expect(screen.getByTestId("home-step-2")).toHaveAttribute("aria-disabled", "false");
    expect(screen.getByTestId("home-step-4")).toHaveAttribute("title", "STEP 3「目標設定」を完了すると解禁されます");

    await userEvent.click(screen.getByTestId("home-menu-study"));
    expect(navigate).toHaveBeenCalledWith("study");
  });

  it("shows an error, not a fresh start, when the record cannot be read", async () => {
    const bridge = createMemoryBridge({ ".quill/audit/2026-01-04.jsonl": placement });
    bridge.denied.add(".quill/audit/2026-01-04.jsonl");
    remove = installMemoryBridge(bridge);
    render(<HomeScreen />);

    expect(await screen.findByTestId("home-error")).toHaveTextContent("学習記録を読み込めませんでした");
    expect(screen.queryByTestId("home-placement")).toBeNull();
    expect(screen.queryByTestId("home-streak")).toBeNull();

    bridge.denied.clear();
    await userEvent.click(screen.getByTestId("home-error-retry"));
    expect(await screen.findByTestId("home-menu")).toBeInTheDocument();
  });
});
