import { render, screen } from "@testing-library/react";
import type { LearnerLevel } from "@/studyCore/statistics/learnerLevel";
import { LevelCard } from "./LevelCard";
import { StreakCard } from "./StreakCard";
import { TodayMenuCard } from "./TodayMenuCard";

const legacyLevel: LearnerLevel = {
  cefr: "B1",
  course: "standard",
  purpose: null,
  score: { low: 600, high: 700, mid: 650 },
  focus: null,
  source: "legacy",
};

describe("home cards", () => {
  it("closes the menu when every item is done: no next item, the completion line shown", () => {
    const items = (["daily", "weakness", "sprint"] as const).map((id) => ({ id, done: true }));
    render(<TodayMenuCard menu={{ items, next: null, doneCount: 3 }} level={legacyLevel} />);
    expect(screen.getByTestId("home-menu-progress")).toHaveTextContent("15 分 ・ 3/3 済み");
    expect(screen.getAllByTestId("home-menu-done")).toHaveLength(3);
    expect(screen.queryByTestId("home-menu-next")).toBeNull();
    expect(screen.getByTestId("home-menu-complete")).toBeInTheDocument();
    // A level without a focus keeps the weakness drill's own detail.
    expect(screen.getByTestId("home-menu-weakness")).toHaveTextContent("間違えやすい観点の問題をまとめて解き直します");
  });

  it("offers a live placement to a level read from an estimated score", () => {
    render(<LevelCard level={legacyLevel} />);
    expect(screen.getByTestId("home-level-course")).toHaveTextContent("標準コース");
    expect(screen.getByTestId("home-level-retake")).toHaveTextContent("ライブ診断で測り直す →");
  });

  it.each([
    [0, "今日から連続記録を始めよう", "0/10問（あと 10問）", "0%"],
    [6, "2日連続", "6/10問（あと 4問）", "60%"],
    [13, "2日連続", "達成 ✅", "100%"],
  ])("%i questions today: %s, %s, bar %s", (questionsToday, current, goal, width) => {
    const streak = questionsToday === 0 ? 0 : 2;
    render(
      <StreakCard
        streak={{
          current: streak,
          longest: streak,
          activeToday: questionsToday > 0,
          questionsToday,
          dailyGoal: 10,
          goalMet: questionsToday >= 10,
        }}
      />,
    );
    expect(screen.getByTestId("streak-current")).toHaveTextContent(`🔥 ${current}`);
    expect(screen.getByTestId("streak-goal")).toHaveTextContent(goal);
    expect(screen.getByTestId("streak-bar")).toHaveStyle({ width });
  });
});
