// ChatGPT's usage windows as the account card shows them. A window whose reset time has passed counts as
// fresh: the figure the tool last logged describes a window that is over.
import { usageWindow } from "@/ai/readiness";

export interface RateWindow {
  usedPercent: number;
  windowMinutes: number;
  /** Seconds since the epoch; 0 when the tool gave none. */
  resetsAt: number;
}

export interface CodexUsageView {
  asOf: string | null;
  windows: Array<{ key: "primary" | "secondary"; window: RateWindow; percent: number; reset: boolean }>;
  credits: { balance: string; hasCredits: boolean } | null;
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null;

function rateWindow(value: unknown): RateWindow | null {
  if (!isObject(value)) return null;
  const number = (field: unknown) => (typeof field === "number" && Number.isFinite(field) ? field : 0);
  return {
    usedPercent: number(value.usedPercent),
    windowMinutes: number(value.windowMinutes),
    resetsAt: number(value.resetsAt),
  };
}

/** The usage to show, or null when the tool has logged none yet. */
export function codexUsageView(usage: unknown, nowMs: number): CodexUsageView | null {
  if (!isObject(usage)) return null;
  const credits = isObject(usage.credits)
    ? { balance: String(usage.credits.balance ?? "0"), hasCredits: usage.credits.hasCredits === true }
    : null;
  const windows: CodexUsageView["windows"] = [];
  for (const key of ["primary", "secondary"] as const) {
    const window = rateWindow(usage[key]);
    if (!window) continue;
    const reset = window.resetsAt > 0 && window.resetsAt * 1000 <= nowMs;
    const percent = reset ? 0 : Math.min(100, Math.max(0, window.usedPercent));
    windows.push({ key, window, percent, reset });
  }
  if (windows.length === 0 && !credits) return null;
  return { asOf: typeof usage.asOf === "string" ? usage.asOf : null, windows, credits };
}

/** Whether a window still in force is used up. */
export function usageLimited(usage: unknown, nowMs: number): boolean {
  return (
    codexUsageView(usage, nowMs)?.windows.some((entry) => !entry.reset && entry.window.usedPercent >= 100) ?? false
  );
}

/** The untranslated label of a window's length, with its count. */
export function windowLabel(minutes: number): { text: string; count: number } {
  const { unit, count } = usageWindow(minutes);
  if (unit === "hours") return { text: count === 5 ? "5時間" : "{count}時間", count };
  if (unit === "days") return { text: count === 7 ? "週" : "{count}日", count };
  return { text: "{count}分", count };
}
