import { afterEach } from "vitest";
import { formatDate, formatDateTime, formatNumber } from "./format";
import { setLocale, type Locale } from "./locale";

afterEach(() => setLocale("ja"));

describe("formatting follows the current locale", () => {
  it.each<[Locale, string]>([
    ["ja", "2026/3/7"],
    ["ko", "2026. 3. 7."],
    ["zh-TW", "2026/3/7"],
  ])("%s", (locale, date) => {
    setLocale(locale);
    expect(formatNumber(1234567)).toBe("1,234,567");
    expect(formatDate(new Date(2026, 2, 7, 9, 5))).toBe(date);
    expect(formatDateTime(new Date(2026, 2, 7, 9, 5))).toMatch(/09:05/);
  });

  it("reads an event's time text and shows an unparseable one as an invalid date", () => {
    expect(formatDate("2026-03-07T12:00:00Z")).toMatch(/^2026\/3\/[78]$/);
    expect(formatDate("not a date")).toBe("Invalid Date");
  });
});
