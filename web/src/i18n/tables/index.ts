import type { Locale } from "../locale";
import ko from "./ko.json";
import zhTW from "./zh-TW.json";

export type TranslationTable = ReadonlyMap<string, string>;

// Maps rather than plain objects: a source text such as "constructor" must not hit a prototype.
export const translationTables: Partial<Record<Locale, TranslationTable>> = {
  ko: new Map(Object.entries(ko)),
  "zh-TW": new Map(Object.entries(zhTW)),
};
