// The account's settings card, apart from the wiring that start-up reads, so it loads with the
// settings screen.
import { AccountCard } from "@/account/AccountCard";
import { pageSignInClient } from "@/account/pageSignInClient";
import { accountActions } from "./accountWiring";

export function AccountSettingsCard() {
  return <AccountCard actions={accountActions} available={pageSignInClient() !== null} />;
}
