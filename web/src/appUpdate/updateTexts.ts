import { kitTextOverrides } from "@/i18n/kit-overrides";
import { KitTexts } from "@/kit";

const updateKeys = [
  "updateAvailable",
  "updateInstall",
  "updateDownloading",
  "updateDownloadingProgress",
  "updateUnsupported",
  "updateCurrent",
  "updateLatest",
  "updateLatestChecked",
  "updateChecking",
  "updateCheck",
  "updateCheckFailed",
  "updateFailed",
] as const;

const japanese = Object.fromEntries(updateKeys.map((key) => [key, kitTextOverrides.settings[key]]));

/** The update texts of the settings namespace; the application's wording of the locale wins over these. */
export const useUpdateText = KitTexts("settings", japanese, {
  updateAvailable: "Version {version} is available.",
  updateInstall: "Update and restart",
  updateDownloading: "Downloading…",
  updateDownloadingProgress: "Downloading… ({percent}%)",
  updateUnsupported: "This app does not update itself (development app or browser).",
  updateCurrent: "Current version:",
  updateLatest: "You are up to date",
  updateLatestChecked: "You are up to date (checked {at})",
  updateChecking: "Checking…",
  updateCheck: "Check",
  updateCheckFailed: "Could not check for updates: {detail}",
  updateFailed: "Update failed: {detail}",
});
