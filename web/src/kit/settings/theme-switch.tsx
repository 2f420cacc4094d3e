import { cn } from "@/kit/cn";
import { themeChoices, type ThemeChoice } from "@/kit/frame/theme-choices";
import { useSettingsText } from "./settings-texts";

const labelKeys: Record<ThemeChoice, string> = { system: "themeSystem", light: "themeLight", dark: "themeDark" };

export function ThemeSwitch({ value, onChange }: { value: ThemeChoice; onChange: (theme: ThemeChoice) => void }) {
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
