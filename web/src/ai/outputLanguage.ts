import { localeNames, type Locale } from "@/i18n/locale";

/**
 * Asks the AI to write to the learner in their own language while English material and JSON stay as
 * the prompt asks. Empty for Japanese, which every prompt is written in already.
 */
export function outputLanguageBlock(locale: Locale | null | undefined): string {
  if (!locale || locale === "ja") return "";
  const name = localeNames[locale];
  return [
    "",
    "---",
    `【出力言語の指定】学習者の母語は${name}です。学習者に向けた文章 (解説・助言・フィードバック・会話の訂正やコメント・`,
    `ふり返り・メッセージ) はすべて${name}で書いてください。この指定は上の「日本語で」という指示より優先します。`,
    "ただし英語の問題文・英文・英会話のセリフは英語のまま、JSON のキー名や形式は指示どおりにしてください。",
  ].join("\n");
}
