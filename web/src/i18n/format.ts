import { currentLocale, localeTag } from "./locale";

const dateFields: Intl.DateTimeFormatOptions = { year: "numeric", month: "numeric", day: "numeric" };
const dateTimeFields: Intl.DateTimeFormatOptions = { ...dateFields, hour: "2-digit", minute: "2-digit" };

export function formatNumber(value: number): string {
  return new Intl.NumberFormat(localeTag(currentLocale())).format(value);
}

/** Takes a date or a date-time text such as an event's `ts`. */
export function formatDate(value: Date | string): string {
  return formatWith(dateFields, value);
}

export function formatDateTime(value: Date | string): string {
  return formatWith(dateTimeFields, value);
}

function formatWith(fields: Intl.DateTimeFormatOptions, value: Date | string): string {
  const date = value instanceof Date ? value : new Date(value);
  // Intl throws on an invalid date; the platform's own "Invalid Date" text is shown instead.
  if (Number.isNaN(date.getTime())) return String(date);
  return new Intl.DateTimeFormat(localeTag(currentLocale()), fields).format(date);
}
