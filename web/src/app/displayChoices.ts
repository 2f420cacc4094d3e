import type { Locale } from "@/i18n/locale";
import { switchLocale } from "@/i18n/switchLocale";
import { clampSidebarWidth } from "@/kit";
import { saveAppPreferences } from "@/shell/preferences/appPreferences";
import { appServices } from "./appServices";
import { appSlice } from "@/shell/store/appSlice";
import type { Theme } from "@/shell/store/appState";
import { appStore } from "@/shell/store/appStore";
import { isDesktopShell } from "@/shell/startup/desktop";
import { applyTheme } from "@/shell/startup/theme";

// The learner's display choices; start-up copies them from the preferences file, these events change them later.
const display = appSlice("display", ["theme", "locale", "sidebarWidth"]);
const themeChosen = display.event<Theme>("themeChosen", (_, theme) => ({ theme }));
const languageChosen = display.event<Locale>("languageChosen", (_, locale) => ({ locale }));
const sidebarResized = display.event<number>("sidebarResized", (_, width) => ({
  sidebarWidth: clampSidebarWidth(width),
}));

/** Applies a theme, following later OS colour-scheme changes while the store says "system". */
export function applyAppTheme(theme: Theme): void {
  applyTheme(theme, () => appStore.get().theme);
}

export async function setTheme(theme: Theme): Promise<void> {
  themeChosen(theme);
  applyAppTheme(theme);
  await saveAppPreferences();
}

/** The whole frame renders again in the new language; the downloaded banks and built-in pools follow it. */
export async function setLanguage(locale: Locale): Promise<void> {
  await switchLocale(locale);
  languageChosen(locale);
  await saveAppPreferences();
  const content = appServices.content;
  void content.syncContentBanks({ force: true }).catch(() => {});
  if (isDesktopShell()) void content.seedBuiltInPools(locale).catch(() => {});
}

/** The end of a sidebar drag, an arrow key or a double click on the resizer. */
export function setSidebarWidth(width: number): void {
  sidebarResized(width);
  void saveAppPreferences();
}
