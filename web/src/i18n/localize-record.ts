type Fields = Record<string, unknown>;

// Identity and grading fields: an overlay that rewrote them would break answers and record links.
const fixedFields = new Set(["id", "part", "answer"]);
const fixedItemFields = new Set(["id", "key"]);

/**
 * Returns a copy of a content record for the locale, without its `i18n` overlays. An overlay
 * replaces display texts only: a non-blank text replaces a text field, and a list of the same
 * length replaces the texts of the record's list item by item, keeping each item's `key`.
 */
export function localizeRecord<T extends object>(record: T, locale: string): Omit<T, "i18n"> {
  const { i18n, ...own } = record as T & { i18n?: unknown };
  const overlay = locale === "ja" ? undefined : overlayFor(i18n, locale);
  if (!overlay) return own;
  const copy: Fields = { ...own };
  for (const [field, value] of Object.entries(overlay)) {
    if (fixedFields.has(field)) continue;
    const mine = copy[field];
    if (replacesText(mine, value)) copy[field] = value;
    else if (Array.isArray(value) && Array.isArray(mine) && value.length === mine.length) {
      copy[field] = mine.map((item, index) => overlayItem(item, value[index]));
    }
  }
  return copy as Omit<T, "i18n">;
}

function overlayFor(i18n: unknown, locale: string): Fields | undefined {
  if (!isFields(i18n)) return undefined;
  const overlay = i18n[locale];
  return isFields(overlay) ? overlay : undefined;
}

function overlayItem(mine: unknown, theirs: unknown): unknown {
  if (typeof mine === "string") return replacesText(mine, theirs) ? theirs : mine;
  if (!isFields(mine)) return mine;
  // A bare text stands for the item's display text, as in a list of choice texts.
  if (typeof theirs === "string") return replacesText(mine.text, theirs) ? { ...mine, text: theirs } : mine;
  if (!isFields(theirs)) return mine;
  const merged: Fields = { ...mine };
  for (const [field, value] of Object.entries(theirs)) {
    if (!fixedItemFields.has(field) && replacesText(mine[field], value)) merged[field] = value;
  }
  return merged;
}

function replacesText(mine: unknown, value: unknown): value is string {
  return (mine === undefined || typeof mine === "string") && typeof value === "string" && value.trim() !== "";
}

function isFields(value: unknown): value is Fields {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}
