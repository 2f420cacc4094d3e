export type PlaceholderValues = Record<string, unknown>;

const placeholder = /\{([A-Za-z0-9_]+)\}/g;

/**
 * Fills `{name}` placeholders without translating. A name missing from `values` stays as
 * written; a null or undefined value becomes empty text rather than the word "null".
 */
export function fillPlaceholders(text: string, values?: PlaceholderValues): string {
  if (!values) return text;
  return text.replace(placeholder, (whole, name: string) => {
    if (!Object.hasOwn(values, name)) return whole;
    const value = values[name];
    return value == null ? "" : String(value);
  });
}
