export const supportedLocales = ["ja", "ko", "zh-TW"] as const;
export type Locale = (typeof supportedLocales)[number];

export function isLocale(value: unknown): value is Locale {
  return typeof value === "string" && (supportedLocales as readonly string[]).includes(value);
}

/** Language tag handed to the platform's number and date formatting. */
export function localeTag(locale: string): string {
  if (locale === "ja") return "ja-JP";
  if (locale === "ko") return "ko-KR";
  return "zh-TW";
}

/** The learner's language named in Japanese, as the AI prompts insert it. */
export const localeNames: Record<Locale, string> = {
  ja: "日本語",
  ko: "韓国語",
  "zh-TW": "繁体字中国語（台湾）",
};

let current: Locale = "ja";

/** Callers pass only supported locales: preferences and the language card validate before calling. */
export function setLocale(locale: Locale): void {
  current = locale;
  if (typeof document !== "undefined") document.documentElement.lang = locale;
}

export function currentLocale(): Locale {
  return current;
}
