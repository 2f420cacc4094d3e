import { useState } from "react";
import { translate } from "@/i18n/translate";
import { Button } from "@/kit";
import { useAppState } from "@/shell/store/appStore";
import type { AccountActions } from "./accountActions";

/** Shown above every screen while the sign-in waits for the browser. */
export function SignInPendingBanner({ actions }: { actions: AccountActions }) {
  const { accountBusy, accountSignInUrl } = useAppState();
  const [copied, setCopied] = useState(false);
  if (!accountBusy) return null;

  async function copy(url: string) {
    try {
      await navigator.clipboard.writeText(url);
      setCopied(true);
    } catch {
      setCopied(false);
    }
  }

  return (
    <div
      role="status"
      className="rounded-md border border-border bg-muted"
      style={{ padding: "0.7rem 1rem", marginBottom: "1rem", fontSize: 12.5, lineHeight: 1.6 }}
      data-testid="signin-pending-banner"
    >
      <p className="m-0" style={{ fontWeight: 600 }}>
        {translate("ブラウザで Google のサインインを完了してください。")}
      </p>
      <p className="m-0 text-muted-foreground">
        {translate("違うブラウザやアカウントが開いたときは、URL をコピーして使いたいブラウザに貼ってください。")}
      </p>
      <div className="flex gap-2" style={{ marginTop: "0.5rem" }}>
        {accountSignInUrl && (
          <Button variant="outline" size="sm" data-testid="signin-copy-url" onClick={() => void copy(accountSignInUrl)}>
            {translate(copied ? "コピーしました" : "URL をコピー")}
          </Button>
        )}
        <Button variant="ghost" size="sm" data-testid="signin-cancel" onClick={() => void actions.cancelSignIn()}>
          {translate("キャンセル")}
        </Button>
      </div>
    </div>
  );
}
