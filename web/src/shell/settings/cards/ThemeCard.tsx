import { translate } from "../../../i18n/translate";
import { setTheme } from "../../startup/displayChoices";
import { useAppState } from "../../store/appStore";
import { SettingsCard } from "../kit/SettingsCard";
import { ThemeSwitch } from "../kit/ThemeSwitch";

export function ThemeCard() {
  const { theme } = useAppState();
  return (
    <SettingsCard title={translate("テーマ")} testId="theme-card">
      <ThemeSwitch value={theme} onChange={(choice) => void setTheme(choice)} />
    </SettingsCard>
  );
}
