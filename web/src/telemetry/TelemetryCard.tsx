import { translate } from "@/i18n/translate";
import { SettingsCard } from "@/kit";
import { openLegalPage } from "@/shell/startup/outsideLinks";
import { useAppState } from "@/shell/store/appStore";
import { changeTelemetryConsent, telemetry } from "./telemetry";

const noteStyle = { fontSize: 12, lineHeight: 1.6 } as const;

/** The data section's switch for anonymous usage statistics, with what is sent and what never is. */
export function TelemetryCard() {
  const { telemetry: enabled } = useAppState();
  const installId = telemetry.installId();
  return (
    <SettingsCard
      testId="telemetry-card"
      title={
        <label className="flex cursor-pointer items-center gap-2">
          <input
            type="checkbox"
            data-testid="settings-telemetry"
            checked={enabled}
            onChange={(event) => void changeTelemetryConsent(event.target.checked)}
          />
          {translate("匿名の利用統計を送る")}
        </label>
      }
    >
      <p className="m-0 text-muted-foreground" style={noteStyle}>
        {translate(
          "問題ごとの正解・不正解や解答時間、使った機能、エラーの内容などを、お名前やメールと結び付かない形で運営に送ります。問題の質の改善とアプリの不具合の修正に使います。",
        )}
      </p>
      <p className="m-0 text-muted-foreground" style={noteStyle}>
        {translate("AI との会話の中身・録音した音声・入力した英文・メールアドレスは送りません。")}
      </p>
      <p className="m-0 text-muted-foreground" style={noteStyle}>
        {translate(
          "オフにすると送信を止め、まだ送っていない分も削除します（「この問題おかしい？」の報告は、ご自身で送る操作なので送られます）。",
        )}
      </p>
      <button
        type="button"
        data-testid="telemetry-privacy-link"
        className="w-fit cursor-pointer border-0 bg-transparent p-0 text-primary underline"
        style={{ fontSize: 12 }}
        onClick={() => void openLegalPage("privacy").catch(() => {})}
      >
        {translate("詳しくはプライバシーポリシー")}
      </button>
      {installId && (
        <p className="m-0 text-muted-foreground" style={noteStyle} data-testid="telemetry-install-id">
          {translate("端末の識別子: {id}（送った統計の削除を依頼するときにお知らせください）", { id: installId })}
        </p>
      )}
    </SettingsCard>
  );
}
