import { currentLocale } from "./locale";
import { fillPlaceholders, type PlaceholderValues } from "@/kit/text/placeholders";
import { translationTables } from "./tables";

/** The Japanese text is its own key; a text missing from the locale's table shows in Japanese. */
export function translate(text: string, values?: PlaceholderValues): string {
  const translated = translationTables[currentLocale()]?.get(text);
  return fillPlaceholders(translated ? translated : text, values);
}

/** Marks a Japanese literal stored now and passed through `translate` where it is shown. */
export function markText<T extends string>(text: T): T {
  return text;
}
