import type { Locale } from "@/i18n/locale";
// Read as text and parsed at run time: the bundler would otherwise emit the Japanese keys as
// bare identifiers, and WebKit's script engine rejects some of them (for example "・").
import koText from "./ko.json?raw";
import zhTWText from "./zh-TW.json?raw";

export type TranslationTable = ReadonlyMap<string, string>;

function parseTable(text: string): TranslationTable {
  return new Map(Object.entries(JSON.parse(text) as Record<string, string>));
}

// Parsed when first looked up, so start-up in Japanese, the record's own language, parses neither.
function parsedOnce(text: string): () => TranslationTable {
  let table: TranslationTable | undefined;
  return () => (table ??= parseTable(text));
}

const koTable = parsedOnce(koText);
const zhTWTable = parsedOnce(zhTWText);

// Maps rather than plain objects: a source text such as "constructor" must not hit a prototype.
export const translationTables: Partial<Record<Locale, TranslationTable>> = {
  get ko() {
    return koTable();
  },
  get "zh-TW"() {
    return zhTWTable();
  },
};
