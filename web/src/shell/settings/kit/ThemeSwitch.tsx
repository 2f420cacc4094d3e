import { cn, themeChoices } from "../../../kit";
import type { Theme } from "../../store/appState";
import { useSettingsText } from "./settingsTexts";

const labelKeys: Record<Theme, string> = { system: "themeSystem", light: "themeLight", dark: "themeDark" };

export function ThemeSwitch({ value, onChange }: { value: Theme; onChange: (theme: Theme) => void }) {
  const text = useSettingsText();
  return (
    <div className="vu-seg self-start" role="radiogroup" aria-label={text("themeLabel")}>
      {themeChoices.map((theme) => (
        <button
          key={theme}
          type="button"
          role="radio"
          aria-checked={theme === value}
          className={cn(theme === value && "on")}
          data-testid={`theme-${theme}`}
          onClick={() => onChange(theme)}
        >
          {text(labelKeys[theme])}
        </button>
      ))}
    </div>
  );
}
