import type { Locale } from "@/i18n/locale";

export type TranslationTable = ReadonlyMap<string, string>;

// Each table is its own chunk, read only for the learner's language: Japanese, the record's own
// language, needs none. Read as text and parsed at run time, as the bundler would otherwise emit
// the Japanese keys as bare identifiers, and WebKit's script engine rejects some of them (for
// example "・").
const tableTexts: Record<Exclude<Locale, "ja">, () => Promise<{ default: string }>> = {
  ko: () => import("./ko.json?raw"),
  "zh-TW": () => import("./zh-TW.json?raw"),
};

const readTables: Partial<Record<Locale, TranslationTable>> = {};

/**
 * The tables read so far. Maps rather than plain objects: a source text such as "constructor" must
 * not hit a prototype.
 */
export const translationTables: Readonly<Partial<Record<Locale, TranslationTable>>> = readTables;

/** Reads the locale's table, unless it is already in. */
export async function readTranslationTable(locale: Locale): Promise<void> {
  if (locale === "ja" || readTables[locale]) return;
  const { default: text } = await tableTexts[locale]();
  readTables[locale] ??= new Map(Object.entries(JSON.parse(text) as Record<string, string>));
}
