import { useState } from "react";
import { translate } from "@/i18n/translate";
import { Button, SettingsCard, StatusBadge } from "@/kit";
import { useAppState } from "@/shell/store/appStore";
import type { AccountActions } from "./accountActions";

export interface AccountCardProps {
  actions: AccountActions;
  /** False when this build has no cloud backend: sign-in is shown as unavailable. */
  available: boolean;
}

export function AccountCard({ actions, available }: AccountCardProps) {
  const { account, accountBusy, accountError } = useAppState();
  return (
    <SettingsCard
      testId="account-card"
      title={translate("アカウント")}
      aside={
        <StatusBadge
          testId="account-badge"
          tone={account ? "ready" : "off"}
          label={translate(account ? "サインイン済み" : "未サインイン")}
        />
      }
    >
      {account ? (
        <p className="m-0" style={{ fontSize: 13 }}>
          {translate("サインイン中: ")}
          <span data-testid="account-email">{account.email ?? translate("（メール非公開）")}</span>
        </p>
      ) : (
        <p className="m-0 text-muted-foreground" style={{ fontSize: 12, lineHeight: 1.6 }}>
          {translate(
            "サインインすると、毎日の 10 問（デイリーセット）が届き、学習の記録をアカウントに保存して別のパソコンでも続きから使えます。AI 家庭教師の Claude・ChatGPT のサインインとは別のものです。",
          )}
        </p>
      )}
      {!available && !account && (
        <p className="m-0 text-muted-foreground" data-testid="account-unavailable" style={{ fontSize: 12 }}>
          {translate("このビルドにはサービスの設定がないため、サインインは使えません。")}
        </p>
      )}
      <div className="flex gap-2">
        {account ? (
          <Button
            variant="outline"
            size="sm"
            data-testid="account-signout"
            disabled={accountBusy}
            onClick={() => void actions.signOut()}
          >
            {translate("サインアウト")}
          </Button>
        ) : (
          <Button
            size="sm"
            data-testid="account-signin"
            disabled={accountBusy || !available}
            onClick={() => void actions.signIn()}
          >
            {translate(accountBusy ? "ブラウザでサインインを完了してください…" : "Google でサインイン")}
          </Button>
        )}
      </div>
      {accountError && (
        <p className="vu-error m-0" data-testid="account-error">
          {accountError}
        </p>
      )}
      {account && <DeletionBlock actions={actions} />}
    </SettingsCard>
  );
}

function DeletionBlock({ actions }: { actions: AccountActions }) {
  const [open, setOpen] = useState(false);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);

  async function confirm() {
    setRunning(true);
    setError(null);
    const result = await actions.deleteAccount();
    setRunning(false);
    if (result.kind === "deleted") setOpen(false);
    else if (result.kind === "admin_account") setError(translate("管理者のアカウントはアプリから削除できません。"));
    else
      setError(
        translate("削除できませんでした。ネットワークを確認して、もう一度お試しください。（{message}）", {
          message: result.message,
        }),
      );
  }

  if (!open) {
    return (
      <button
        type="button"
        className="self-start text-muted-foreground underline"
        style={{ fontSize: 12 }}
        data-testid="account-delete-open"
        onClick={() => setOpen(true)}
      >
        {translate("アカウントを削除")}
      </button>
    );
  }
  return (
    <div
      className="rounded-md border border-border"
      style={{ padding: "0.75rem 1rem" }}
      role="alertdialog"
      aria-labelledby="account-delete-heading"
      data-testid="account-delete-confirm"
    >
      <h4 id="account-delete-heading" className="m-0" style={{ fontSize: 13.5 }}>
        {translate("アカウントを削除しますか？")}
      </h4>
      <ul style={{ fontSize: 12, lineHeight: 1.7, margin: "0.4rem 0", paddingLeft: "1.2rem" }}>
        <li>{translate("サーバーにあるアカウントの情報（メールアドレスと表示名）を削除します。元に戻せません。")}</li>
        <li>
          {translate(
            "アカウントに保存した学習の記録も削除します。この端末の学習データ（成績・履歴・作った問題）は残ります。",
          )}
        </li>
      </ul>
      {error && (
        <p className="vu-error" data-testid="account-delete-error" style={{ margin: "0 0 0.5rem" }}>
          {error}
        </p>
      )}
      <div className="flex gap-2">
        <Button
          variant="destructive"
          size="sm"
          data-testid="account-delete-confirm-button"
          disabled={running}
          onClick={() => void confirm()}
        >
          {translate(running ? "削除しています…" : "削除する")}
        </Button>
        <Button
          variant="outline"
          size="sm"
          data-testid="account-delete-cancel"
          disabled={running}
          onClick={() => setOpen(false)}
        >
          {translate("キャンセル")}
        </Button>
      </div>
    </div>
  );
}
