import { act, render, screen, waitFor } from "@testing-library/react";
import type { ComponentType } from "react";
import { createMemoryBridge, installMemoryBridge } from "@/shell/files/testing/memoryBridge";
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
