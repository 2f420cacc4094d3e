import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { appStore, patchAppState } from "@/shell/store/appStore";
import { initialAppState } from "@/shell/store/appState";
import { LearningSyncCard } from "./LearningSyncCard";
import { SyncConsentBanner } from "./SyncConsentBanner";

const ann = { id: "u1", email: "ann@example.com", provider: "google", name: "Ann", avatarUrl: null };

beforeEach(() => appStore.set(initialAppState()));

test("the consent banner shows only while signed in and undecided, and records either answer", async () => {
  const recordConsent = vi.fn(async () => {});
  const openPrivacy = vi.fn();
  render(<SyncConsentBanner recordConsent={recordConsent} openPrivacy={openPrivacy} />);
  expect(screen.queryByTestId("sync-consent-banner")).toBeNull();

  act(() => patchAppState({ account: ann, syncDecision: "undecided" }));
  await userEvent.click(screen.getByText("詳しくはプライバシーポリシー"));
  expect(openPrivacy).toHaveBeenCalled();
  await userEvent.click(screen.getByTestId("sync-consent-later"));
  await userEvent.click(screen.getByTestId("sync-consent-accept"));
  expect(recordConsent.mock.calls).toEqual([[false], [true]]);

  act(() => patchAppState({ syncDecision: "granted" }));
  expect(screen.queryByTestId("sync-consent-banner")).toBeNull();
});

test("the settings card follows the decision and the sync status", async () => {
  const recordConsent = vi.fn(async () => {});
  const syncNow = vi.fn(async () => {});
  const { container } = render(<LearningSyncCard recordConsent={recordConsent} syncNow={syncNow} />);
  expect(container).toBeEmptyDOMElement();

  act(() => patchAppState({ account: ann, syncDecision: "revoked" }));
  expect(screen.getByTestId("settings-learning-sync")).not.toBeChecked();
  expect(screen.queryByTestId("learning-sync-status")).toBeNull();
  await userEvent.click(screen.getByTestId("settings-learning-sync"));
  expect(recordConsent).toHaveBeenCalledWith(true);

  act(() => patchAppState({ syncDecision: "granted" }));
  expect(screen.getByTestId("learning-sync-status")).toHaveTextContent("まだ保存していません");
  await userEvent.click(screen.getByTestId("learning-sync-now"));
  expect(syncNow).toHaveBeenCalled();

  const status = initialAppState().learningSync;
  act(() => patchAppState({ learningSync: { ...status, busy: true } }));
  expect(screen.getByTestId("learning-sync-status")).toHaveTextContent("保存しています…");
  expect(screen.getByTestId("learning-sync-now")).toBeDisabled();

  const at = "2026-01-02T03:04:05.678Z";
  act(() => patchAppState({ learningSync: { ...status, lastSyncedAt: at, error: true } }));
  expect(screen.getByTestId("learning-sync-status")).toHaveTextContent("ネットワークを確認してください");
  expect(screen.getByTestId("learning-sync-status")).toHaveClass("text-destructive");
  // An answer of the backend is no network problem.
  act(() => patchAppState({ learningSync: { ...status, lastSyncedAt: at, error: true, refused: true } }));
  expect(screen.getByTestId("learning-sync-status")).toHaveTextContent("サーバーが受け付けませんでした");

  act(() => patchAppState({ learningSync: { ...status, lastSyncedAt: at } }));
  expect(screen.getByTestId("learning-sync-status")).toHaveTextContent(/^最後に保存: 2026/);
  expect(screen.queryByTestId("learning-sync-set-aside")).toBeNull();
});

test("the settings card counts the events the account refuses and names the first five", () => {
  render(<LearningSyncCard recordConsent={vi.fn()} syncNow={vi.fn()} />);
  const setAside = Array.from({ length: 7 }, (_, i) => ({
    id: `e${i}`,
    type: i === 0 ? "tutor_message_sent" : "answer_recorded",
    ts: "2026-01-02T03:04:05Z",
  }));
  act(() =>
    patchAppState({
      account: ann,
      syncDecision: "granted",
      learningSync: { ...initialAppState().learningSync, lastSyncedAt: "2026-01-02T03:04:05.678Z", setAside },
    }),
  );
  const notice = screen.getByTestId("learning-sync-set-aside");
  expect(notice).toHaveTextContent("アカウントに保存できない記録が 7 件あります。");
  expect(notice.querySelectorAll("li")).toHaveLength(6);
  expect(notice.querySelector("li")).toHaveTextContent(/tutor_message_sent$/);
  expect(notice).toHaveTextContent("ほか 2 件");
  expect(screen.getByTestId("learning-sync-status")).toHaveTextContent(/^最後に保存/);
});
