import { setLocale, type Locale } from "../../i18n/locale";
import { saveAppPreferences } from "../preferences/appPreferences";
import { laterServices } from "../services/laterServices";
import type { Theme } from "../store/appState";
import { appStore, patchAppState } from "../store/appStore";
import { isDesktopShell } from "./desktop";
import { applyTheme } from "./theme";

/** Applies a theme, following later OS colour-scheme changes while the store says "system". */
export function applyAppTheme(theme: Theme): void {
  applyTheme(theme, () => appStore.get().theme);
}

export async function setTheme(theme: Theme): Promise<void> {
  patchAppState({ theme });
  applyAppTheme(theme);
  await saveAppPreferences();
}

/** The whole frame renders again in the new language; the downloaded banks and built-in pools follow it. */
export async function setLanguage(locale: Locale): Promise<void> {
  setLocale(locale);
  patchAppState({ locale });
  await saveAppPreferences();
  const content = laterServices.content;
  void content?.syncContentBanks({ force: true }).catch(() => {});
  if (isDesktopShell()) void content?.seedBuiltInPools(locale).catch(() => {});
}
