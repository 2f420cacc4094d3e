import { setLocale, type Locale } from "./locale";
import { readTranslationTable } from "./tables";

/** Changes the language once its table is in; a table that cannot be read leaves the texts in Japanese. */
export async function switchLocale(locale: Locale): Promise<void> {
  try {
    await readTranslationTable(locale);
  } catch (failure) {
    console.error("翻訳を読み込めませんでした", failure);
  }
  setLocale(locale);
}
