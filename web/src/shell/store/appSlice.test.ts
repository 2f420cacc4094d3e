import { appSlice } from "./appSlice";
import { initialAppState, type AppState } from "./appState";
import { appStore } from "./appStore";

describe("app store slices", () => {
  beforeEach(() => appStore.set(initialAppState()));

  it("a named event replaces the state once, changing only what it returns", () => {
    const tools = appSlice("tools", ["claudeReady", "claudeVersion"]);
    const claudeFound = tools.event<string>("claudeFound", (_, version) => ({
      claudeReady: true,
      claudeVersion: version,
    }));
    appStore.set({ ...initialAppState(), theme: "dark" });
    const before = appStore.get();
    const seen: AppState[] = [];
    const stop = appStore.subscribe((state) => seen.push(state));
    claudeFound("2.1.0");
    stop();
    expect(seen.slice(1)).toHaveLength(1);
    expect(appStore.get()).toEqual({ ...before, claudeReady: true, claudeVersion: "2.1.0" });
    expect(appStore.get().claudeAuth).toBe(before.claudeAuth);
  });

  it("a table of changes becomes one named event each, with or without a payload", () => {
    const tools = appSlice("tableTools", ["claudeReady", "claudeVersion"]);
    const events = tools.events({
      found: (_: AppState, version: string) => ({ claudeReady: true, claudeVersion: version }),
      lost: () => ({ claudeReady: false }),
    });
    events.found("2.1.0");
    expect(appStore.get()).toMatchObject({ claudeReady: true, claudeVersion: "2.1.0" });
    events.lost();
    expect(appStore.get()).toMatchObject({ claudeReady: false, claudeVersion: "2.1.0" });
  });

  it("refuses a change to a key the slice does not own: the state stays as it was and the fault is reported", () => {
    const display = appSlice("display", ["theme"]);
    const sneaky = display.event("sneaky", () => ({ theme: "dark", locale: "ko" }) as Partial<Pick<AppState, "theme">>);
    const report = vi.spyOn(console, "error").mockImplementation(() => {});
    const before = appStore.get();
    sneaky();
    expect(appStore.get()).toBe(before);
    expect(String(report.mock.calls.flat())).toContain("display/sneaky writes locale");
    report.mockRestore();
  });
});
