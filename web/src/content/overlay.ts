import type { Locale } from "../i18n/locale";

/** Replacement fields per locale; `ja` is the record's own text. */
export type Overlay = Partial<Record<Exclude<Locale, "ja">, Record<string, unknown>>>;

/**
 * The record as shown in `locale`, without its `i18n`. An overlay value wins only when it is
 * a text that is not blank, or a list as long as the record's own, so a half-finished
 * translation falls back to the Japanese instead of showing an empty field or losing choices.
 */
export function applyOverlay<T extends { i18n?: Overlay }>(record: T, locale: string): Omit<T, "i18n"> {
  const { i18n, ...fields } = record;
  const overlay = locale === "ja" ? undefined : i18n?.[locale as keyof Overlay];
  if (!overlay) return fields;
  const copy: Record<string, unknown> = { ...fields };
  for (const [field, value] of Object.entries(overlay)) {
    const own = copy[field];
    const usableText = typeof value === "string" && value.trim() !== "";
    const usableList = Array.isArray(value) && Array.isArray(own) && value.length === own.length;
    if (usableText || usableList) copy[field] = value;
  }
  return copy as Omit<T, "i18n">;
}
