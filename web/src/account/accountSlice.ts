// The signed-in account in the app store: only the account actions write it, through these named
// events; the changes are plain functions so that a test can apply them to a state of its own.
import type { AccountUser, AppState } from "@/shell/store/appState";
import { appSlice } from "@/shell/store/appSlice";

type AccountPatch = Partial<Pick<AppState, "account" | "accountBusy" | "accountError" | "accountSignInUrl">>;

export const accountChanges = {
  accountRead: (_: AppState, account: AccountUser | null): AccountPatch => ({ account }),
  signInStarted: (): AccountPatch => ({ accountBusy: true, accountError: null, accountSignInUrl: null }),
  /** The address the learner opens in the browser while the sign-in waits. */
  signInUrlShown: (_: AppState, url: string): AccountPatch => ({ accountSignInUrl: url }),
  signInFailed: (_: AppState, message: string): AccountPatch => ({ accountError: message }),
  signInEnded: (): AccountPatch => ({ accountBusy: false, accountSignInUrl: null }),
  /** Signed out or deleted: the session is over. */
  accountForgotten: (): AccountPatch => ({ account: null, accountError: null }),
};

export const accountEvents = appSlice("account", ["account", "accountBusy", "accountError", "accountSignInUrl"]).events(
  accountChanges,
);
export type AccountEvents = typeof accountEvents;
