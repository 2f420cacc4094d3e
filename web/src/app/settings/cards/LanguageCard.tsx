import { isLocale, type Locale } from "@/i18n/locale";
import { markText, translate } from "@/i18n/translate";
import { setLanguage } from "@/app/displayChoices";
import { useAppState } from "@/shell/store/appStore";
import { SettingsCard } from "@/kit/settings/settings-card";

/** Korean and Traditional Chinese are listed but cannot be chosen until their texts are complete. */
export const languageOptions: { locale: Locale; label: string; selectable: boolean }[] = [
  { locale: "ja", label: markText("日本語"), selectable: true },
  { locale: "ko", label: markText("한국어（準備中）"), selectable: false },
  { locale: "zh-TW", label: markText("繁體中文（準備中）"), selectable: false },
];

export function LanguageCard() {
  const { locale } = useAppState();
  return (
    <SettingsCard title={translate("表示言語")} testId="language-card">
      <p className="m-0 text-muted-foreground" style={{ fontSize: 12, lineHeight: 1.6 }}>
        {translate("画面・解説・AI コーチの言葉の言語です（TOEIC の問題は英語のままです）。")}
      </p>
      <select
        data-testid="settings-locale"
        value={locale}
        onChange={(event) => {
          const chosen = event.target.value;
          if (isLocale(chosen)) void setLanguage(chosen);
        }}
        style={{
          maxWidth: 240,
          padding: "0.35rem 0.5rem",
          borderRadius: 6,
          border: "1px solid var(--color-border-strong)",
          fontSize: 13,
          background: "var(--color-surface)",
          color: "var(--color-foreground)",
        }}
      >
        {languageOptions.map((option) => (
          <option key={option.locale} value={option.locale} disabled={!option.selectable}>
            {translate(option.label)}
          </option>
        ))}
      </select>
    </SettingsCard>
  );
}
