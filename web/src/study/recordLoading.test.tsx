import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ComponentType } from "react";
import { DebriefScreen } from "@/debrief/DebriefScreen";
import { GoalScreen } from "@/goals/GoalScreen";
import { createMemoryBridge, installMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { BadgesScreen } from "@/sprints/BadgesScreen";
import { HistoryScreen } from "@/study/history/HistoryScreen";
import { HomeScreen } from "@/study/home/HomeScreen";
import { ProgressScreen } from "@/study/progress/ProgressScreen";
import { ReviewScreen } from "@/study/review/ReviewScreen";

/** An empty record whose file commands answer only once `open` is called. */
function slowRecord() {
  const bridge = createMemoryBridge();
  let open = () => {};
  const opened = new Promise<void>((resolve) => (open = resolve));
  const remove = installMemoryBridge({
    ...bridge,
    invoke: (command, args) => opened.then(() => bridge.invoke(command, args)),
  });
  return { open, remove };
}

// Each screen, and what it shows once the (empty) record has been read: before that, a record not yet
// read must not pass for an empty one.
const shown = {
  testId: (id: string) => () => screen.queryByTestId(id),
  text: (text: string) => () => screen.queryByText(text),
};
const screens: [string, ComponentType, string, () => HTMLElement | null][] = [
  ["home", HomeScreen, "home-loading", shown.testId("home-streak")],
  ["review", ReviewScreen, "review-loading", shown.testId("review-empty")],
  ["progress", ProgressScreen, "progress-loading", shown.text("まだ採点データがありません")],
  ["history", HistoryScreen, "history-loading", shown.testId("history-empty")],
];

describe("screens over the study record while it loads", () => {
  it.each(screens)(
    "%s shows a loading state, then the record's own figures",
    async (_, Screen, loadingId, readView) => {
      const record = slowRecord();
      try {
        render(<Screen />);
        expect(screen.getByTestId(loadingId)).toHaveAttribute("aria-busy", "true");
        expect(readView()).toBeNull();
        expect(screen.queryByTestId("home-streak")).toBeNull();
        expect(screen.queryByTestId("review-grade")).toBeNull();
        expect(screen.queryByTestId("review-due-count")).toBeNull();

        await act(async () => record.open());
        await waitFor(() => expect(readView()).not.toBeNull());
        expect(screen.queryByTestId(loadingId)).toBeNull();
      } finally {
        record.remove();
      }
    },
  );
});

// Screens that start from what the record holds (the XP, the goal talk, the latest exam result) would
// pass for a fresh start if an unreadable record were taken as an empty one.
describe("screens that start from the study record when it cannot be read", () => {
  it.each([
    ["badges", BadgesScreen, "badges-summary"],
    ["goal", GoalScreen, "goal"],
    ["debrief", DebriefScreen, "debrief"],
  ] as [string, ComponentType, string][])(
    "%s shows the failure and opens once a retry reads it",
    async (id, Screen, openedId) => {
      const day = ".quill/audit/2026-01-04.jsonl";
      const bridge = createMemoryBridge({ [day]: "" });
      bridge.denied.add(day);
      const remove = installMemoryBridge(bridge);
      try {
        render(<Screen />);
        expect(await screen.findByTestId(`${id}-error`)).toHaveTextContent("学習記録を読み込めませんでした");
        expect(screen.queryByTestId(openedId)).toBeNull();

        bridge.denied.clear();
        await userEvent.click(screen.getByTestId(`${id}-error-retry`));
        expect(await screen.findByTestId(openedId)).toBeInTheDocument();
        expect(screen.queryByTestId(`${id}-error`)).toBeNull();
      } finally {
        remove();
      }
    },
  );
});
