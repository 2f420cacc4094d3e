export const DAY_MS = 86_400_000;

/** Time text: UTC to the second, e.g. 2026-03-31T23:59:59Z. */
export function toTimeText(date: Date): string {
  return date.toISOString().replace(/\.\d{3}Z$/, "Z");
}

export function nowTimeText(): string {
  return toTimeText(new Date());
}

/** ISO UTC with milliseconds, the form review due times are written in. */
export function toIsoMillis(date: Date): string {
  return date.toISOString();
}

/** Local midnight of the day holding `now`, as an ISO instant: the learner's day starts there. */
export function startOfLocalDay(now: Date): string {
  return toIsoMillis(new Date(now.getFullYear(), now.getMonth(), now.getDate()));
}

// A fraction is tolerated: records pulled from the cloud or restored keep the ts they came with.
const TIME_TEXT = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(\.\d{1,9})?Z$/;

const daysInMonth = (year: number, month: number) =>
  month === 2
    ? year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0)
      ? 29
      : 28
    : [4, 6, 9, 11].includes(month)
      ? 30
      : 31;

/** Whether the text is a real UTC instant in time-text form, so its first ten characters name a day file. */
export function isTimeText(value: unknown): value is string {
  if (typeof value !== "string") return false;
  const match = TIME_TEXT.exec(value);
  if (!match) return false;
  const [year, month, day, hour, minute, second] = match.slice(1, 7).map(Number);
  return (
    month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month) && hour < 24 && minute < 60 && second < 60
  );
}
