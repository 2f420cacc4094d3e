import { initialAppState, type AccountUser, type AppState } from "@/shell/store/appState";
import type { EventRecord } from "@/record/eventRecord";
import { ownStateEvents } from "@/shell/store/testing/ownStateEvents";
import { syncDecisionChanges } from "@/sync/syncSlice";
import { createAccountActions, type AccountParts } from "./accountActions";
import { accountChanges } from "./accountSlice";
import type { SignInClient } from "./signInClient";

const ann: AccountUser = { id: "u1", email: "ann@example.com", provider: "google", name: "Ann", avatarUrl: null };

function setup(client: Partial<SignInClient> = {}) {
  let state: AppState = initialAppState();
  const own = { get: () => state, set: (next: AppState) => (state = next) };
  const appended: EventRecord[] = [];
  const signals: Array<[string, Record<string, unknown>]> = [];
  const fullClient: SignInClient = {
    currentUser: vi.fn(async () => null),
    signInWithGoogle: vi.fn(async () => ann),
    signOut: vi.fn(async () => {}),
    cancelSignIn: vi.fn(async () => {}),
    getAccessToken: vi.fn(async () => "tok"),
    ...client,
  };
  const parts: AccountParts = {
    client: fullClient,
    getState: () => state,
    events: ownStateEvents(accountChanges, own),
    forgetSyncDecision: ownStateEvents(syncDecisionChanges, own).syncDecisionForgotten,
    append: vi.fn(async (record: EventRecord) => {
      appended.push(record);
    }),
    savePreferences: vi.fn(async () => {}),
    requestDeletion: vi.fn(async () => ({ kind: "deleted" as const })),
    startSyncAfterSignIn: vi.fn(),
    syncContentBanks: vi.fn(),
    emitSignal: (name, props) => signals.push([name, props]),
    log: vi.fn(),
  };
  const given = (patch: Partial<AppState>) => own.set({ ...state, ...patch });
  return {
    actions: createAccountActions(parts),
    parts,
    client: fullClient,
    state: () => state,
    given,
    appended,
    signals,
  };
}

test("a sign-in sets the account, records it and starts the sync and the bank sync", async () => {
  const { actions, parts, state, appended, signals } = setup({
    signInWithGoogle: vi.fn(async (options) => {
      options?.onUrl?.("https://backend.example/authorize");
      expect(state()).toMatchObject({ accountBusy: true, accountSignInUrl: "https://backend.example/authorize" });
      return ann;
    }),
  });
  await actions.signIn();
  expect(state()).toMatchObject({ account: ann, accountBusy: false, accountSignInUrl: null, accountError: null });
  expect(appended.map((record) => [record.context, record.type, record.payload])).toEqual([
    ["account", "account_signed_in", { userId: "u1", email: "ann@example.com", provider: "google" }],
  ]);
  expect(parts.startSyncAfterSignIn).toHaveBeenCalled();
  expect(parts.syncContentBanks).toHaveBeenCalled();
  expect(signals).toEqual([]);
});

test("a second press while a sign-in runs does nothing", async () => {
  let finish!: (user: AccountUser) => void;
  const { actions, client } = setup({
    signInWithGoogle: vi.fn(() => new Promise<AccountUser>((resolve) => (finish = resolve))),
  });
  const first = actions.signIn();
  await actions.signIn();
  finish(ann);
  await first;
  expect(client.signInWithGoogle).toHaveBeenCalledTimes(1);
});

test("a failed sign-in shows the general text and reports the reason", async () => {
  const { actions, state, signals, appended } = setup({
    signInWithGoogle: vi.fn(async () => {
      throw new Error("サインインに失敗しました: access_denied");
    }),
  });
  await actions.signIn();
  expect(state().accountError).toBe(
    "サインインできませんでした。ブラウザでの操作とネットワークを確認して、もう一度お試しください。",
  );
  expect(state().accountBusy).toBe(false);
  expect(signals).toEqual([["account_signin", { ok: false, reason: "other" }]]);
  expect(appended).toEqual([]);
});

test("a cancelled sign-in ends quietly", async () => {
  let fail!: (error: Error) => void;
  const { actions, client, state, signals } = setup({
    signInWithGoogle: vi.fn(() => new Promise<AccountUser>((_, reject) => (fail = reject))),
  });
  const running = actions.signIn();
  await actions.cancelSignIn();
  expect(client.cancelSignIn).toHaveBeenCalled();
  fail(new Error("サインインをキャンセルしました"));
  await running;
  expect(state()).toMatchObject({ accountBusy: false, accountError: null });
  expect(signals).toEqual([]);
});

test("cancel does nothing while no sign-in runs", async () => {
  const { actions, client } = setup();
  await actions.cancelSignIn();
  expect(client.cancelSignIn).not.toHaveBeenCalled();
});

test("sign-out forgets the account and its sync decision, then records it", async () => {
  const { actions, parts, state, given, appended, client } = setup({
    signOut: vi.fn(async () => Promise.reject(new Error("offline"))),
  });
  given({ account: ann, syncDecision: "granted", accountError: "x" });
  await actions.signOut();
  expect(client.signOut).toHaveBeenCalled();
  expect(state()).toMatchObject({ account: null, syncDecision: null, accountError: null });
  expect(parts.savePreferences).toHaveBeenCalled();
  expect(parts.syncContentBanks).toHaveBeenCalled();
  expect(appended.map((record) => [record.type, record.payload])).toEqual([["account_signed_out", { userId: "u1" }]]);
});

test("a deleted account is recorded and signed out; any other result changes nothing", async () => {
  const { actions, parts, state, given, appended } = setup();
  expect(await actions.deleteAccount()).toEqual({ kind: "failed", message: "not signed in" });
  expect(parts.requestDeletion).not.toHaveBeenCalled();

  given({ account: ann, syncDecision: "granted" });
  vi.mocked(parts.requestDeletion).mockResolvedValueOnce({ kind: "admin_account" });
  expect(await actions.deleteAccount()).toEqual({ kind: "admin_account" });
  expect(state().account).toEqual(ann);

  expect(await actions.deleteAccount()).toEqual({ kind: "deleted" });
  expect(state()).toMatchObject({ account: null, syncDecision: null });
  expect(appended.map((record) => [record.type, record.payload])).toEqual([["account_deleted", { userId: "u1" }]]);
  expect(parts.syncContentBanks).toHaveBeenCalledTimes(1);
});

test("refresh takes the stored session's user and keeps the account when the session cannot be read", async () => {
  const { actions, client, state } = setup();
  vi.mocked(client.currentUser).mockResolvedValueOnce(ann);
  await actions.refreshAccount();
  expect(state().account).toEqual(ann);
  vi.mocked(client.currentUser).mockRejectedValueOnce(new Error("storage"));
  await actions.refreshAccount();
  expect(state().account).toEqual(ann);
});
