// The account's pieces as the frame, the settings and the start-up use them: one set of actions
// over the page's sign-in client, the study record and the services of the other parts. The
// settings card is in accountSettingsCard.tsx, which only the settings screen loads.
import { translate } from "@/i18n/translate";
import type { FooterUser, SignInAction } from "@/kit";
import { createAccountActions } from "@/account/accountActions";
import { accountEvents } from "@/account/accountSlice";
import { footerUserOf } from "@/account/accountUser";
import { requestAccountDeletion } from "@/account/deletion";
import { pageSignInClient } from "@/account/pageSignInClient";
import { SignInPendingBanner } from "@/account/SignInPendingBanner";
import { studyRecord } from "@/record/studyRecord";
import { saveAppPreferences } from "@/shell/preferences/appPreferences";
import { webServiceBaseUrl } from "@/shell/startup/buildSettings";
import { appStore } from "@/shell/store/appStore";
import type { AppState } from "@/shell/store/appState";
import { practiceServices } from "@/app/practice/practiceWiring";
import { learningSync } from "@/app/sync/syncWiring";
import { recordSignal } from "@/telemetry/telemetry";
import { syncDecisionEvents } from "@/sync/syncSlice";

export const accountActions = createAccountActions({
  client: pageSignInClient(),
  getState: () => appStore.get(),
  events: accountEvents,
  forgetSyncDecision: () => syncDecisionEvents.syncDecisionForgotten(),
  append: (record) => studyRecord().append(record),
  savePreferences: saveAppPreferences,
  requestDeletion: () =>
    requestAccountDeletion({
      baseUrl: webServiceBaseUrl,
      getAccessToken: async () => (await pageSignInClient()?.getAccessToken()) ?? null,
      fetch: (input, init) => fetch(input, init),
    }),
  startSyncAfterSignIn: () =>
    void learningSync
      .decideConsent()
      .then(() => learningSync.sync())
      .catch(() => {}),
  syncContentBanks: () => void practiceServices.runBankSync(false).catch(() => {}),
  emitSignal: recordSignal,
  log: (message, failure) => console.warn(message, failure),
});

export function AccountSignInBanner() {
  return <SignInPendingBanner actions={accountActions} />;
}

/** The sidebar's account entry: the user, or the guest with the sign-in item when sign-in is available. */
export function accountFooter(state: AppState): { user: FooterUser | null; sub?: string; signIn?: SignInAction } {
  if (state.account) return { user: footerUserOf(state.account) };
  if (pageSignInClient() === null) return { user: null };
  return {
    user: null,
    sub: translate("サインインする"),
    signIn: {
      label: translate("Google でサインイン"),
      busyLabel: translate("ブラウザでサインイン中…"),
      busy: state.accountBusy,
      onClick: () => void accountActions.signIn(),
    },
  };
}
