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

  act(() => patchAppState({ learningSync: { busy: true, lastSyncedAt: null, error: false } }));
  expect(screen.getByTestId("learning-sync-status")).toHaveTextContent("保存しています…");
  expect(screen.getByTestId("learning-sync-now")).toBeDisabled();

  act(() => patchAppState({ learningSync: { busy: false, lastSyncedAt: "2026-01-02T03:04:05.678Z", error: true } }));
  expect(screen.getByTestId("learning-sync-status")).toHaveTextContent("保存できませんでした");
  expect(screen.getByTestId("learning-sync-status")).toHaveClass("text-destructive");

  act(() => patchAppState({ learningSync: { busy: false, lastSyncedAt: "2026-01-02T03:04:05.678Z", error: false } }));
  expect(screen.getByTestId("learning-sync-status")).toHaveTextContent(/^最後に保存: 2026/);
});
