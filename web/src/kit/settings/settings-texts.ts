import { KitTexts } from "@/kit/text/kit-text";

/** The settings components' own words; the application's overrides replace them in every locale. */
export const useSettingsText = KitTexts(
  "settings",
  {
    title: "設定",
    sections: "設定の区分",
    themeLabel: "テーマ",
    themeSystem: "OS に合わせる",
    themeLight: "ライト",
    themeDark: "ダーク",
    badgeChecking: "確認中…",
    badgeNotFound: "未導入",
    badgeLoggedOut: "未サインイン",
    badgeReady: "利用可能",
    badgeUnavailable: "使えません",
    badgeLimited: "上限到達",
  },
  {
    title: "Settings",
    sections: "Settings sections",
    themeLabel: "Theme",
    themeSystem: "System",
    themeLight: "Light",
    themeDark: "Dark",
    badgeChecking: "Checking…",
    badgeNotFound: "Not found",
    badgeLoggedOut: "Not logged in",
    badgeReady: "Available",
    badgeUnavailable: "Not available",
    badgeLimited: "Limit reached",
  },
);
