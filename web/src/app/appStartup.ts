import { switchLocale } from "@/i18n/switchLocale";
import { clock } from "@/shell/clock/clock";
import { loadPreferences } from "@/shell/preferences/appPreferences";
import { appServices } from "./appServices";
import { appStore } from "@/shell/store/appStore";
import { readAppVersion } from "@/shell/startup/appVersion";
import { isDesktopRuntime, isDesktopShell, osFamily } from "@/shell/startup/desktop";
import { applyAppTheme } from "./displayChoices";
import { createStartup } from "@/shell/startup/startApp";

/** The page's one start-up; the app shell calls `startApp` when it mounts. */
export const { startApp, retryStartApp } = createStartup({
  store: appStore,
  loadPreferences,
  services: appServices,
  clock,
  isDesktopRuntime,
  isDesktopShell,
  readAppVersion,
  applyTheme: applyAppTheme,
  switchLocale,
  osFamily,
  onWindowFocus: (listener) => window.addEventListener("focus", listener),
});
