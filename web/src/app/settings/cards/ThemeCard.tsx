import { translate } from "@/i18n/translate";
import { setTheme } from "@/app/displayChoices";
import { useAppState } from "@/shell/store/appStore";
import { SettingsCard } from "@/kit/settings/settings-card";
import { ThemeSwitch } from "@/kit/settings/theme-switch";

export function ThemeCard() {
  const { theme } = useAppState();
  return (
    <SettingsCard title={translate("テーマ")} testId="theme-card">
      <ThemeSwitch value={theme} onChange={(choice) => void setTheme(choice)} />
    </SettingsCard>
  );
}
