// The account actions behind the sign-in buttons, the account card and the start-up: they keep
// the account keys of the app store, record the account events and start what follows a change
// of account (the consent decision and sync, the downloaded question banks).
import { translate } from "@/i18n/translate";
import type { AppState } from "@/shell/store/appState";
import type { EventRecord } from "@/record/eventRecord";
import { AccountDeleted, AccountSignedIn, AccountSignedOut } from "@/record/catalogue";
import { failureReason } from "@/telemetry/failureReason";
import type { AccountEvents } from "./accountSlice";
import type { SignInClient } from "./signInClient";
import type { DeletionResult } from "./deletion";

export interface AccountParts {
  /** The sign-in client, or null when this build has no cloud backend (sign-in is unavailable). */
  client: SignInClient | null;
  getState(): AppState;
  events: AccountEvents;
  /** Drops the sync decision of an account that is gone. */
  forgetSyncDecision(): void;
  /** Appends through the record store with its append listeners. */
  append(record: EventRecord): Promise<void>;
  savePreferences(): Promise<void>;
  requestDeletion(): Promise<DeletionResult>;
  /** The consent decision followed by a sync of the study record, in the background. */
  startSyncAfterSignIn(): void;
  syncContentBanks(): void;
  emitSignal(name: string, props: Record<string, unknown>): void;
  log(message: string, failure: unknown): void;
}

export interface AccountActions {
  refreshAccount(): Promise<void>;
  signIn(): Promise<void>;
  cancelSignIn(): Promise<void>;
  signOut(): Promise<void>;
  deleteAccount(): Promise<DeletionResult>;
}

const ignore = () => {};

export function createAccountActions(parts: AccountParts): AccountActions {
  let cancelled = false;
  const appendQuietly = (record: EventRecord) => parts.append(record).catch(ignore);

  // Sign-out and deletion end the session alike.
  async function forgetAccount(): Promise<void> {
    await parts.client?.signOut().catch(ignore);
    parts.events.accountForgotten();
    parts.forgetSyncDecision();
    await parts.savePreferences().catch(ignore);
    parts.syncContentBanks();
  }

  return {
    async refreshAccount() {
      if (!parts.client) return;
      try {
        parts.events.accountRead(await parts.client.currentUser());
      } catch {
        // An unreadable session leaves the account as it was.
      }
    },

    async signIn() {
      const client = parts.client;
      if (!client || parts.getState().accountBusy) return;
      parts.events.signInStarted();
      cancelled = false;
      try {
        const user = await client.signInWithGoogle({ onUrl: parts.events.signInUrlShown });
        parts.events.accountRead(user);
        await appendQuietly(AccountSignedIn.create({ userId: user.id, email: user.email, provider: user.provider }));
        parts.startSyncAfterSignIn();
        parts.syncContentBanks();
      } catch (failure) {
        if (!cancelled) {
          const message = failure instanceof Error ? failure.message : String(failure);
          parts.log("sign-in failed", failure);
          parts.events.signInFailed(
            translate("サインインできませんでした。ブラウザでの操作とネットワークを確認して、もう一度お試しください。"),
          );
          parts.emitSignal("account_signin", { ok: false, reason: failureReason(message) });
        }
      } finally {
        parts.events.signInEnded();
      }
    },

    async cancelSignIn() {
      if (!parts.getState().accountBusy) return;
      cancelled = true;
      await parts.client?.cancelSignIn().catch(ignore);
    },

    async signOut() {
      const previous = parts.getState().account;
      await forgetAccount();
      if (previous) await appendQuietly(AccountSignedOut.create({ userId: previous.id }));
    },

    async deleteAccount() {
      const user = parts.getState().account;
      if (!user) return { kind: "failed", message: "not signed in" };
      const result = await parts.requestDeletion();
      if (result.kind !== "deleted") return result;
      await appendQuietly(AccountDeleted.create({ userId: user.id }));
      await forgetAccount();
      return result;
    },
  };
}
