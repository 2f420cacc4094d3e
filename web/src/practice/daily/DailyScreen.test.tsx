import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { StudyTestGraded } from "@/record/catalogue";
import { forgetStudyRecord, studyRecord } from "@/record/studyRecord";
import { createMemoryBridge, installMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { patchAppState } from "@/shell/store/appStore";
import { SignInRequiredError, type DailySet } from "@/practice/banks";
import { DailyScreen } from "./DailyScreen";

const choices = [
  { key: "A", text: "a" },
  { key: "B", text: "b" },
];
const set: DailySet = {
  date: "2026-12-17",
  lang: "ja",
  band: 1,
  provisional: false,
  items: [
    { kind: "reading", question: { id: "r1", part: 5, stem: "s", choices, answer: "A" } },
    { kind: "reading", question: { id: "r2", part: 7, stem: "s", choices, answer: "A" } },
  ],
};
const user = { id: "u1", email: "a@example.com", provider: "google", name: null, avatarUrl: null };

let remove = () => {};
beforeEach(() => {
  forgetStudyRecord();
  remove = installMemoryBridge(createMemoryBridge());
});
afterEach(() => {
  remove();
  forgetStudyRecord();
  patchAppState({ account: null });
});

const show = (loadDailySet: () => Promise<DailySet>, onOpened = (_date: string) => {}, signInAvailable = true) =>
  render(
    <DailyScreen
      services={{ loadDailySet }}
      signIn={async () => {}}
      signInAvailable={signInAvailable}
      onOpened={onOpened}
    />,
  );

describe("daily screen", () => {
  it("invites a signed-out learner to sign in, or says why a build without the service cannot", () => {
    const { unmount } = show(async () => set);
    expect(screen.getByTestId("daily-signin")).toHaveTextContent("無料アカウントで、毎日 10 問");
    expect(screen.getByTestId("daily-signin-button")).toBeEnabled();
    expect(screen.queryByTestId("daily-signin-unavailable")).toBeNull();
    unmount();
    show(async () => set, undefined, false);
    expect(screen.getByTestId("daily-signin-button")).toBeDisabled();
    expect(screen.getByTestId("daily-signin-unavailable")).toHaveTextContent(
      "このビルドにはサービスの設定がないため、サインインは使えません。",
    );
  });

  it("grading today's set again shows the badge and records the answers only", async () => {
    await studyRecord().append(
      StudyTestGraded.create({ testId: "daily-2026-12-17", correctCount: 1, questionCount: 2 }),
    );
    patchAppState({ account: user });
    show(async () => set);
    expect(await screen.findByTestId("daily-done-badge")).toHaveTextContent("解き直しは記録されません");
    fireEvent.click(screen.getByTestId("daily-choice-r1-A"));
    fireEvent.click(screen.getByTestId("daily-choice-r2-B"));
    fireEvent.click(screen.getByTestId("daily-grade"));
    expect(await screen.findByTestId("daily-result")).toHaveTextContent("1/2 正解");
    expect((await studyRecord().readAll()).map((event) => event.type)).toEqual([
      "study_test_graded",
      "study_answers_recorded",
    ]);
  });

  it.each([
    ["a set with items", set.items, ["2026-12-17"]],
    ["an empty set", [], []],
  ])("reports the opening of %s", async (_name, items, dates) => {
    patchAppState({ account: user });
    const opened: string[] = [];
    show(
      async () => ({ ...set, items }),
      (date) => opened.push(date),
    );
    await waitFor(() => expect(screen.queryByTestId("daily-loading")).toBeNull());
    expect(opened).toEqual(dates);
  });

  it.each([
    ["a missing sign-in shows nothing", new SignInRequiredError(), false],
    ["another failure shows the error with a reload", new Error("daily 503"), true],
  ])("%s", async (_name, failure, shown) => {
    patchAppState({ account: user });
    let calls = 0;
    show(async () => {
      calls += 1;
      throw failure;
    });
    await waitFor(() => expect(screen.queryByTestId("daily-loading")).toBeNull());
    expect(screen.queryByTestId("daily-error") !== null).toBe(shown);
    if (shown) {
      fireEvent.click(screen.getByTestId("daily-reload"));
      await vi.waitFor(() => expect(calls).toBe(2));
    }
  });
});
