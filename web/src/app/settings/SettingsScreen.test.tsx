import { act, render } from "@testing-library/react";
import { appServices } from "@/app/appServices";
import type { StartupServices } from "@/shell/startup/startupServices";
import { SettingsScreen } from "./SettingsScreen";

const calls: string[] = [];
const count = (name: string) => calls.filter((call) => call === name).length;

const realAiTools = appServices.aiTools;
beforeEach(() => {
  calls.length = 0;
  vi.useFakeTimers();
  appServices.aiTools = {
    refreshClaudeStatus: async () => void calls.push("refreshClaudeStatus"),
    refreshCodexUsage: async () => void calls.push("refreshCodexUsage"),
  } as unknown as StartupServices["aiTools"];
});
afterEach(() => {
  appServices.aiTools = realAiTools;
  vi.useRealTimers();
});

test("a visit refreshes Claude once and the Codex usage every 30 seconds until the page closes", () => {
  const { unmount } = render(<SettingsScreen />);
  expect(count("refreshClaudeStatus")).toBe(1);
  act(() => {
    vi.advanceTimersByTime(60_000);
  });
  expect(count("refreshCodexUsage")).toBe(2);
  unmount();
  act(() => {
    vi.advanceTimersByTime(60_000);
  });
  expect(count("refreshCodexUsage")).toBe(2);
});
