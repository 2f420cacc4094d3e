import { render, screen, waitFor } from "@testing-library/react";
import { SprintReviewed, SprintTaskCompleted } from "@/record/catalogue";
import { forgetStudyRecord, studyRecord } from "@/record/studyRecord";
import { createMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { BadgesScreen, GamificationCard, progressWidth } from "./BadgesScreen";

beforeEach(() => {
  forgetStudyRecord();
  const files = createMemoryBridge();
  window.__quillBridgeMock = (command: string, args: Record<string, unknown>) => files.invoke(command, args);
});
afterEach(() => {
  delete window.__quillBridgeMock;
  forgetStudyRecord();
});

it.each([
  [{ current: 1, target: 3 }, 33],
  [{ current: 3, target: 3 }, 100],
  [{ current: 0, target: 0 }, 0],
])("a progress bar of %o is %s %% wide", (progress, width) => {
  expect(progressWidth(progress)).toBe(width);
});

it("the badges screen and home's card show XP, the count and the next badge from the record", async () => {
  await studyRecord().append(SprintTaskCompleted.create({ sprintId: "s", taskIndex: 0, points: 5 }));
  await studyRecord().append(SprintReviewed.create({ sprintId: "s", goalsMet: [] }));
  render(
    <>
      <BadgesScreen />
      <GamificationCard />
    </>,
  );
  await waitFor(() => expect(screen.getByTestId("badges-xp")).toHaveTextContent("XP 15"));
  expect(screen.getByTestId("badges-count")).toHaveTextContent("🏅 バッジ 2 / 20");
  expect(screen.getByTestId("badges-next")).toHaveTextContent("次に狙える: 🧭 初診断 — 診断テストを 1 回受ける");
  expect(screen.getByTestId("badge-first-task")).toHaveAttribute("data-earned", "true");
  expect(screen.getByTestId("badge-cat-はじめの一歩")).toHaveTextContent("はじめの一歩 2 / 6");
  expect(screen.getByTestId("home-gamification").textContent).toBe(
    "⭐ XP 15🏅 バッジ 2 / 20次: 🧭  初診断バッジを見る →",
  );
});
