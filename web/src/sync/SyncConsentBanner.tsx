import { translate } from "@/i18n/translate";
import { Button } from "@/kit";
import { useAppState } from "@/shell/store/appStore";

export interface SyncConsentProps {
  recordConsent: (granted: boolean) => Promise<void>;
  openPrivacy: () => void;
}

/** Asked above every screen when this computer already holds another account's synced record. */
export function SyncConsentBanner({ recordConsent, openPrivacy }: SyncConsentProps) {
  const { account, syncDecision } = useAppState();
  if (!account || syncDecision !== "undecided") return null;
  return (
    <div
      role="region"
      aria-label={translate("学習の記録をアカウントに保存する")}
      className="rounded-md border border-border bg-muted"
      style={{ padding: "0.7rem 1rem", marginBottom: "1rem", fontSize: 12.5, lineHeight: 1.6 }}
      data-testid="sync-consent-banner"
    >
      <p className="m-0">
        {translate(
          "このパソコンでは、別のアカウントの学習の記録を保存していました。このパソコンの記録を、今のアカウントにも保存しますか？",
        )}
      </p>
      <button
        type="button"
        className="cursor-pointer border-0 bg-transparent p-0 text-primary underline"
        style={{ fontSize: 12 }}
        onClick={openPrivacy}
      >
        {translate("詳しくはプライバシーポリシー")}
      </button>
      <div className="flex gap-2" style={{ marginTop: "0.5rem" }}>
        <Button variant="ghost" size="sm" data-testid="sync-consent-later" onClick={() => void recordConsent(false)}>
          {translate("今はしない")}
        </Button>
        <Button size="sm" data-testid="sync-consent-accept" onClick={() => void recordConsent(true)}>
          {translate("保存する")}
        </Button>
      </div>
    </div>
  );
}
