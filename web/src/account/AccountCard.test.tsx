import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { appStore, patchAppState } from "@/shell/store/appStore";
import { initialAppState } from "@/shell/store/appState";
import type { DeletionResult } from "./deletion";
import { AccountCard } from "./AccountCard";
import { SignInPendingBanner } from "./SignInPendingBanner";

const ann = { id: "u1", email: "ann@example.com", provider: "google", name: "Ann", avatarUrl: null };

function fakeActions() {
  return {
    refreshAccount: vi.fn(async () => {}),
    signIn: vi.fn(async () => {}),
    cancelSignIn: vi.fn(async () => {}),
    signOut: vi.fn(async () => {}),
    deleteAccount: vi.fn(async (): Promise<DeletionResult> => ({ kind: "deleted" })),
  };
}

beforeEach(() => appStore.set(initialAppState()));

test("signed out: the guest badge and a sign-in button that is held while a sign-in runs", async () => {
  const actions = fakeActions();
  render(<AccountCard actions={actions} available />);
  expect(screen.getByTestId("account-badge")).toHaveTextContent("未サインイン");
  await userEvent.click(screen.getByTestId("account-signin"));
  expect(actions.signIn).toHaveBeenCalled();

  act(() => patchAppState({ accountBusy: true, accountError: null }));
  expect(screen.getByTestId("account-signin")).toBeDisabled();
  expect(screen.getByTestId("account-signin")).toHaveTextContent("ブラウザでサインインを完了してください…");
  act(() => patchAppState({ accountBusy: false, accountError: "サインインできませんでした。" }));
  expect(screen.getByTestId("account-error")).toHaveTextContent("サインインできませんでした。");
});

test("a build without the services shows sign-in as unavailable", () => {
  render(<AccountCard actions={fakeActions()} available={false} />);
  expect(screen.getByTestId("account-signin")).toBeDisabled();
  expect(screen.getByTestId("account-unavailable")).toBeInTheDocument();
});

test("signed in: the address, sign-out and the deletion's confirmation with each result", async () => {
  const actions = fakeActions();
  act(() => patchAppState({ account: { ...ann, email: null } }));
  render(<AccountCard actions={actions} available />);
  expect(screen.getByTestId("account-badge")).toHaveTextContent("サインイン済み");
  expect(screen.getByTestId("account-email")).toHaveTextContent("（メール非公開）");
  await userEvent.click(screen.getByTestId("account-signout"));
  expect(actions.signOut).toHaveBeenCalled();

  await userEvent.click(screen.getByTestId("account-delete-open"));
  actions.deleteAccount.mockResolvedValueOnce({ kind: "admin_account" });
  await userEvent.click(screen.getByTestId("account-delete-confirm-button"));
  expect(screen.getByTestId("account-delete-error")).toHaveTextContent(
    "管理者のアカウントはアプリから削除できません。",
  );

  actions.deleteAccount.mockResolvedValueOnce({ kind: "failed", message: "not signed in" });
  await userEvent.click(screen.getByTestId("account-delete-confirm-button"));
  expect(screen.getByTestId("account-delete-error")).toHaveTextContent(
    "削除できませんでした。ネットワークを確認して、もう一度お試しください。（not signed in）",
  );

  await userEvent.click(screen.getByTestId("account-delete-confirm-button"));
  expect(screen.queryByTestId("account-delete-confirm")).toBeNull();
});

test("the pending banner offers the address to copy and cancels the sign-in", async () => {
  const actions = fakeActions();
  const user = userEvent.setup();
  const { container } = render(<SignInPendingBanner actions={actions} />);
  expect(container).toBeEmptyDOMElement();

  act(() => patchAppState({ accountBusy: true, accountSignInUrl: null }));
  expect(screen.queryByTestId("signin-copy-url")).toBeNull();
  act(() => patchAppState({ accountSignInUrl: "http://127.0.0.1:54321/auth/v1/authorize?x" }));
  await user.click(screen.getByTestId("signin-copy-url"));
  expect(await navigator.clipboard.readText()).toBe("http://127.0.0.1:54321/auth/v1/authorize?x");
  expect(screen.getByTestId("signin-copy-url")).toHaveTextContent("コピーしました");
  await user.click(screen.getByTestId("signin-cancel"));
  expect(actions.cancelSignIn).toHaveBeenCalled();
});
