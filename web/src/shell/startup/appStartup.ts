import { setLocale } from "../../i18n/locale";
import { clock } from "../clock/clock";
import { loadPreferences } from "../preferences/appPreferences";
import { laterServices } from "../services/laterServices";
import { appStore } from "../store/appStore";
import { readAppVersion } from "./appVersion";
import { isDesktopApp, isDesktopShell, osFamily } from "./desktop";
import { applyAppTheme } from "./displayChoices";
import { createStartup } from "./startApp";

/** The page's one start-up; the app shell calls `startApp` when it mounts. */
export const { startApp, retryStartApp } = createStartup({
  store: appStore,
  loadPreferences,
  services: laterServices,
  clock,
  isDesktopApp,
  isDesktopShell,
  readAppVersion,
  applyTheme: applyAppTheme,
  setLocale,
  osFamily,
  onWindowFocus: (listener) => window.addEventListener("focus", listener),
});
